#pragma once
// The old model-file variant ("TPF0"): one record per element in post-order,
// each written by the element's own Save (class name, ID, the class's
// payload: name, child IDs). TLoader reads it (TLoad hands such files to
// it); TSaver writes it and is kept for tests and old tools.

#include "framework/Tool.h"
#include "persistence/ModelFormat.h"
#include "persistence/ValueStream.h"

#include <QByteArray>
#include <QByteArrayView>

namespace velmo {

// The element payload streams of the old variant over the value codec.
class OldValueReader final : public OldStreamReader {
 public:
  explicit OldValueReader(ValueReader& reader) : reader_(reader) {}
  int32_t readInteger() override { return reader_.readInteger(); }
  QString readString() override { return reader_.readString(); }
  double readFloat() override { return reader_.readFloat(); }
  double readRawDouble() override { return reader_.readRawDouble(); }
  void readListStart() override { reader_.readListStart(); }
  void readListEnd() override { reader_.readListEnd(); }
  bool atListEnd() override { return reader_.peekListEnd(); }

 private:
  ValueReader& reader_;
};

class OldValueWriter final : public OldStreamWriter {
 public:
  explicit OldValueWriter(ValueWriter& writer) : writer_(writer) {}
  void writeInteger(int32_t value) override { writer_.writeInteger(value); }
  void writeString(const QString& value) override { writer_.writeString(value); }
  void writeFloat(double value) override { writer_.writeFloat(value); }
  void writeRawDouble(double value) override { writer_.writeRawDouble(value); }
  void writeListStart() override { writer_.writeListStart(); }
  void writeListEnd() override { writer_.writeListEnd(); }

 private:
  ValueWriter& writer_;
};

// Reads the old variant. Errors show the error dialog the old reader showed
// ("Neregistrovaný element: ", "Chyba při čtení elementu: ") and raise a
// ModelFileError with the offset; every element read is freed then.
class TLoader : public TTool {
  VELMO_CLASS(TLoader, TTool)

 public:
  TLoader() = default;

  QString FFileName;
  QString GetFileName() const { return FFileName; }
  void SetFileName(const QString& name) { FFileName = name; }

  // The stream in memory; the result is the last element read (null for an
  // empty list). Throws ModelFileError.
  Owned<TElement> LoadFromBytes(QByteArrayView data, const QString& sourceName);
  // Reads FileName; Output is the result (the caller owns it).
  void DoIt() override;
};

// Writes Input in the old variant to the file named by its Name ("VELMO.VLM"
// unless set), atomically like TSave.
class TSaver : public TTool {
  VELMO_CLASS(TSaver, TTool)

 public:
  TSaver() : TTool(QStringLiteral("VELMO.VLM")) {}

  // Numbers the tree's elements 0, 1, … in post-order (their IDs) and
  // returns the stream. Throws ModelFileError.
  QByteArray SaveToBytes(TElement* root);
  void DoIt() override;
};

}  // namespace velmo
