#pragma once
// Ordered lists of integers and of named strings, with the text forms
// (separator-joined values, name=value items, text files) used to read and
// write them in bulk.

#include "framework/Values.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace velmo {

// The platform's plain string list, as a published object: the value of the
// write-only NextStringList property. Not an element.
class TStringList : public VObject {
  VELMO_CLASS(TStringList, VObject)

 public:
  TStringList() = default;
  explicit TStringList(QStringList strings) : Strings(std::move(strings)) {}
  QStringList Strings;
};

// Cuts the text at each separator in turn and hands every piece, with its
// outer blanks removed, to handle; the piece after the last separator is
// handled too. An empty text hands nothing. A piece whose handling fails is
// skipped and the splitting goes on.
void ForEachSeparatedPiece(const QString& text, QChar separator,
                           const std::function<void(const QString&)>& handle);

class TIntegerListElement : public TOwnerEntity {
  VELMO_CLASS(TIntegerListElement, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  // Value of child i; 0 for an index outside the list or a child that holds
  // no value.
  int32_t GetInteger(int index);
  void PutInteger(int index, int32_t value);
  bool ValueExists(int32_t value);
  // Appends, or with Sorted inserts after all equal values (and with
  // Duplicates false skips a value already present).
  void AddInteger(int32_t value);
  // Comma-separated decimal integers; a piece that is not one is skipped.
  void SetValuesString(const QString& text);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted) { FSorted = sorted; }
  bool Duplicates() const { return FDuplicates; }
  void SetDuplicates(bool duplicates) { FDuplicates = duplicates; }

 private:
  bool FSorted = false;
  bool FDuplicates = false;
};

class TStringListElement : public TOwnerEntity {
  VELMO_CLASS(TStringListElement, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  bool FSimple = false;
  QChar FSeparator;

  // Bounds of what AddFile accepts; a larger file is refused as a whole.
  static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
  static constexpr int kMaxFileLines = 250000;

  // Element access by position; out-of-range positions read empty and
  // write nothing.
  QString GetString(int index);
  void PutString(int index, const QString& value);
  QString GetNameAtIndex(int index);
  void PutName(int index, const QString& name);
  QString GetUpperName(int index);
  TStringElement* GetSElems(int index);
  // Child i becomes e (the old child is freed unless another entity still
  // holds it).
  void PutSElems(int index, TStringElement* element);

  TStringElement* AddString(const QString& value);
  TStringElement* AddNameString(const QString& name, const QString& value);
  TStringElement* AddName(const QString& name);
  // Only a text containing "=" adds an element (built through NameIsValue).
  TStringElement* AddNameIsValue(const QString& text);
  // Each non-empty line: with "=" AddNameIsValue, otherwise AddName.
  void AddStringList(const QStringList& lines);
  void AddStringList(const TStringList* list);
  // Adds the lines of a UTF-8 text file. False (with a reason in error) when
  // the file is missing, unreadable, not a regular file or beyond the
  // bounds above; nothing is added then.
  bool AddFile(const QString& path, QString* error = nullptr);
  // Writes one line per child (its name when Simple, else name=value) as
  // UTF-8, replacing the file atomically. False when writing failed.
  bool IntoFile(const QString& path, QString* error = nullptr);

  // By name, names compared after ASCII upper-casing.
  TStringElement* GetStringElementByName(const QString& name);
  QString GetStringByName(const QString& name);
  int64_t GetIntegerByName(const QString& name);
  bool GetBooleanByName(const QString& name);
  double GetDoubleByName(const QString& name);
  void SetStringByName(const QString& name, const QString& value);
  void SetIntegerByName(const QString& name, int64_t value);
  void SetDoubleByName(const QString& name, double value);

  // Text forms joined with the separator (which becomes "," when unset).
  QString GetValuesString();
  void SetValuesString(const QString& text);
  QString GetNamesString();
  void SetNamesString(const QString& text);
  QString GetNameIsValueString();
  void SetNameIsValueString(const QString& text);

  // Every child whose value reads name=value gets that name and value.
  void ParamToNames();
  std::unique_ptr<TStringList> CreateStringList();

  // A published property's text, or when that is empty the value of the
  // child of that name.
  QString GetPropertyStringByName(const QString& name) override;
  // The published property of that name, or else the child of that name.
  void SetPropertyStringByName(const QString& name, const QString& value) override;

  QChar Separator();
  void SetSeparator(QChar separator) { FSeparator = separator; }

 protected:
  TTypeElement* ValueAt(int index);
};

// Reads the listed properties of another element: each child's name is a
// property name ("-Name" negates the number read), its value the text read.
class TPropertyList : public TStringListElement {
  VELMO_CLASS(TPropertyList, TStringListElement)

 public:
  using TStringListElement::TStringListElement;

  QString FDelimiter;

  void SetByElement(TElement* element);
  QString GetCatenation();
};

}  // namespace velmo
