#pragma once
// Writing element trees as model files ("VLM0").
//
// TVelmoSaver walks the tree and numbers elements and classes; TStreamSaver
// turns that into the bytes of the file; TSave writes them to a file.
//
// The walk is post-order, children before their entity and the root last, so
// every child number refers to an element record earlier in the file. Each
// save numbers its elements in its own table: an ID left by an earlier walk
// or save never passes for a number of this one, so a reference can never be
// written as the number of an unrelated element. Afterwards every element
// written carries its number as its ID; the others keep their own. Each
// entity is descended into once per save (an entity completed in place,
// below, is taken up again where its first walk stands), which keeps shared
// sub-trees linear and makes cycles terminate.
//
// Element-valued properties:
// - an element already written (or whose record has begun) is written as
//   its number;
// - an element of the tree not written yet is written before the referring
//   element (its walk is brought forward), so the reference is a number;
//   when it holds the referring element through child lists (an entity on
//   the way down to it), it is written in place instead: a nested record
//   list inside the referring record, which completes it together with the
//   entities on the way down; either way it is written once and loads as
//   one element, listed by its entity and referred to by the property;
// - an element outside the tree is written in place at every reference and
//   loads as a separate element per reference (a property that owns its
//   element);
// - what cannot precede the referring record in any order (the root; an
//   element that another reference from below already writes in place
//   around this record) is left out with a protocol text: the loader would
//   read null.
// A child that closes a cycle of child lists (an entity holding itself or
// one on the way down to it) cannot be numbered before its entity; it is
// left out of the list with the protocol text "<name>: <ID>\r".

#include "framework/Tool.h"
#include "persistence/ModelFormat.h"
#include "persistence/StoredProperties.h"
#include "persistence/ValueStream.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <span>

namespace velmo {

class TVelmoSaver : public TTool {
  VELMO_CLASS(TVelmoSaver, TTool)

 public:
  TVelmoSaver();
  ~TVelmoSaver() override;

  // The protocol texts (kind 8) of the last save, in order; they are also
  // sent as messages with no receiver.
  QStringList TakeProtocol() { return std::move(protocol_); }

 protected:
  void Protocol(const QString& text);

  // Walks the tree of root and emits it through the hooks below. Throws
  // ModelFileError when the tree cannot be written (too deep, a message
  // element); the hooks may throw as well.
  void SaveTree(TElement* root);

  // The file name shown in progress texts.
  virtual QString ProgressFileName() const { return {}; }

  // Told before the header how many elements the tree holds, at least.
  virtual void ExpectElements(size_t /*count*/) {}
  virtual void WriteHeader() = 0;
  virtual void WriteClassRecord(const ClassInfo& cls, int32_t classNumber) = 0;
  virtual void WriteElementStart(int32_t classNumber, int32_t elementNumber) = 0;
  virtual void WriteValue(int propertyIndex, const StoredEntry& entry) = 0;
  virtual void WriteReference(int propertyIndex, int32_t number) = 0;
  virtual void WriteInlineStart(int propertyIndex) = 0;
  virtual void WriteInlineEnd() = 0;
  // Closes the property entries and writes the children flag and list:
  // hasChildren tells whether the element is an entity with a non-empty list.
  virtual void WriteElementEnd(bool hasChildren, std::span<const int32_t> children) = 0;
  virtual void WriteTrailer() = 0;

 private:
  struct Walk;
  std::unique_ptr<Walk> walk_;
  QStringList protocol_;
};

// The stream format of a model file.
class TStreamSaver : public TVelmoSaver {
  VELMO_CLASS(TStreamSaver, TVelmoSaver)

 public:
  TStreamSaver() = default;

  // The bytes of the file holding root's tree. Throws ModelFileError.
  QByteArray SaveToBytes(TElement* root);

 protected:
  void ExpectElements(size_t count) override;
  void WriteHeader() override;
  void WriteClassRecord(const ClassInfo& cls, int32_t classNumber) override;
  void WriteElementStart(int32_t classNumber, int32_t elementNumber) override;
  void WriteValue(int propertyIndex, const StoredEntry& entry) override;
  void WriteReference(int propertyIndex, int32_t number) override;
  void WriteInlineStart(int propertyIndex) override;
  void WriteInlineEnd() override;
  void WriteElementEnd(bool hasChildren, std::span<const int32_t> children) override;
  void WriteTrailer() override;

 private:
  ValueWriter writer_;
};

// Saves Input into FileName. The file is written to a temporary file in the
// same directory and renamed over the target only after everything was
// written and flushed, so a failed save leaves the old file as it was.
class TSave : public TStreamSaver {
  VELMO_CLASS(TSave, TStreamSaver)

 public:
  TSave() = default;
  explicit TSave(const QString& fileName) : FFileName(fileName) {}

  QString FFileName;
  QString GetFileName() const { return FFileName; }
  void SetFileName(const QString& name) { FFileName = name; }

  // Throws ModelFileError: no Input (nothing is written), an unusable file
  // name, a tree that cannot be written, a failed write.
  void DoIt() override;

 protected:
  QString ProgressFileName() const override { return FFileName; }
};

}  // namespace velmo
