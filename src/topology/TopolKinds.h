#pragma once
// The catalogue of object kinds: for each object type the kinds with their
// code, colour and symbol. The application loads it from "Zn.vlm".

#include "framework/Element.h"

#include <cstdint>

namespace velmo {

class TTopolDruh : public TOwnerElement {
  VELMO_CLASS(TTopolDruh, TOwnerElement)

 public:
  using TOwnerElement::TOwnerElement;

  int32_t FKOD = 0;
  int32_t FBarva = 0;
  int32_t FZnacka = 0;
  char FTyp = ' ';
  QString FTrida;
  int32_t FZaloha = 0;
};

class TTopolDruhCollection : public TOwnerEntity {
  VELMO_CLASS(TTopolDruhCollection, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  TTopolDruh* GetActualDruh() const { return FActualDruh.get(); }
  void SetActualDruh(TTopolDruh* druh) { FActualDruh = druh; }
  // ActualDruh := the first kind with that code, or null.
  virtual void SetFindDruhKod(int32_t code);
  // ActualDruh := the kind of that name, or null.
  virtual void SetFindDruhName(const QString& name);
  // " " (one blank) without an actual kind.
  QString GetActualDruhName() const;
  // 0 without an actual kind.
  int32_t GetActualDruhKod() const;

  TTopolDruh* FindDruhKod(int32_t code);
  TTopolDruh* FindDruhName(const QString& name);

 private:
  WeakRef<TTopolDruh> FActualDruh;
};

class TTopolDruhy : public TTopolDruhCollection {
  VELMO_CLASS(TTopolDruhy, TTopolDruhCollection)

 public:
  using TTopolDruhCollection::TTopolDruhCollection;

  QString FDBFPath;

  // The collections of point, line and area kinds, created and added on
  // first request.
  TTopolDruhCollection* GetB() { return Collection(QStringLiteral("B")); }
  TTopolDruhCollection* GetL() { return Collection(QStringLiteral("L")); }
  TTopolDruhCollection* GetP() { return Collection(QStringLiteral("P")); }
  // The collection of that name, or null; nothing is created.
  TTopolDruhCollection* FindCollection(const QString& name);

  // The catalogue holds no kinds of its own: these do nothing.
  void SetFindDruhKod(int32_t code) override;
  void SetFindDruhName(const QString& name) override;
  // Search that collection; its result becomes the catalogue's too.
  void SetFindLDruhKod(int32_t code);
  void SetFindLDruhName(const QString& name);
  void SetFindBDruhKod(int32_t code);
  void SetFindBDruhName(const QString& name);

 private:
  TTopolDruhCollection* Collection(const QString& name);
};

// Loads the kind catalogue from a model file: its root, or the first
// catalogue inside it. Null (and the reason in error) when the file cannot
// be read or holds none.
Owned<TTopolDruhy> LoadTopolDruhy(const QString& path, QString* error = nullptr);

}  // namespace velmo
