#pragma once
// dBase tables on the shapelib DBF library. The header is read and checked
// here before the library sees the file: every length and count is bounded
// by what the file holds, fields must lie inside the record, and a record
// count that claims more records than the file holds is cut to what is
// there (such a table is read, never written). Records are moved whole
// between the library and a record buffer; fields are cut from the buffer
// at the offsets checked here.
//
// Text is decoded with the table's code page: the ".cpg" file beside the
// table when there is one, else the language driver byte of the header
// (Windows-1250 for tables this system creates, and for tables that name
// none: the system's ANSI code page).

#include "framework/Dataset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

// The language driver byte of Windows-1250 tables.
inline constexpr uint8_t kDbfLanguageDriverCp1250 = 0xC8;

struct DbfField {
  QString name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
  int offset = 0;  // in the record; byte 0 is the deletion flag
};

// The header of a dBase file, checked against the file's size.
struct DbfLayout {
  uint8_t version = 0;
  int64_t declaredRecords = 0;  // as the header says
  int32_t records = 0;          // as many as the file holds, at most the declared
  int headerLength = 0;
  int recordLength = 0;
  uint8_t languageDriver = 0;
  std::vector<DbfField> fields;
  // The header claims more records than the file holds.
  bool damaged() const { return declaredRecords > records; }
};

// Bytes a header can span: 32 bytes and the field descriptors, whose
// length the 16-bit header length bounds.
inline constexpr qsizetype kDbfMaxHeaderBytes = 65535;

// Field descriptors from the bytes after the 32-byte file header, up to the
// terminator (0x0D) or the last whole descriptor. Names end at the first NUL
// and are trimmed of blanks; bytes above 127 are read as Windows-1250.
std::vector<DbfField> ParseDbfFieldDescriptors(QByteArrayView descriptors);

// The layout of a file of fileSize bytes whose first bytes are `head` (up
// to kDbfMaxHeaderBytes of them). nullopt, with the reason in error, when
// the header is truncated or lies about the record's or header's size.
std::optional<DbfLayout> ParseDbfLayout(QByteArrayView head, qint64 fileSize,
                                        QString* error = nullptr);

// The text encoding of a table.
class DbfCodec {
 public:
  // Windows-1250.
  DbfCodec() = default;
  // From the content of a ".cpg" file (e.g. "UTF-8", "1250", "CP1250",
  // "windows-1250"); nullopt when it names no known code page.
  static std::optional<DbfCodec> fromCpg(const QByteArray& content);
  // From the header's language driver byte; Windows-1250 for unknown bytes.
  static DbfCodec fromLanguageDriver(uint8_t driver);

  QString decode(QByteArrayView bytes) const;
  // nullopt when a character has no byte in the code page.
  std::optional<QByteArray> encode(const QString& text) const;
  QString name() const { return name_; }

 private:
  enum class Kind : uint8_t { Cp1250, Utf8, Named };
  DbfCodec(Kind kind, QString name) : kind_(kind), name_(std::move(name)) {}
  Kind kind_ = Kind::Cp1250;
  QString name_ = QStringLiteral("windows-1250");
};

// One dBase table: its path, its mode, and while open the current record.
class DbfTable final : public DbaseTable {
 public:
  DbfTable() = default;
  ~DbfTable() override;

  QString tableName() const override { return name_; }
  bool readOnly() const override { return readOnly_; }
  int32_t recNo() const override { return isOpen() ? recNo_ : 0; }
  int32_t recordCount() const override { return isOpen() ? count_ : 0; }

  // Closes the table when the name changes.
  void setTableName(const QString& path);
  // Closes the table when it is open in the other mode.
  void setReadOnly(bool readOnly);

  bool isOpen() const { return handle_ != nullptr; }
  // Opens the table named tableName() (nothing when it is open). False, with
  // the reason in lastError(), when it cannot be opened, its header is
  // damaged, or it is damaged and to be opened for writing.
  bool open();
  // Posts a pending change, then closes.
  void close();
  const QString& lastError() const { return lastError_; }

  const std::vector<DbfField>& fields() const;
  // The field of that name, ignoring letter case; -1 without one.
  int fieldIndex(QStringView name) const;
  const DbfCodec& codec() const { return codec_; }
  // The header claims more records than the file holds.
  bool damaged() const { return layout_.damaged(); }

  // Moves to record r (1…recordCount) and reads it. A pending change of the
  // current record is posted first. With fromDisk, nothing buffered is
  // trusted: another program may have changed the file. False when there is
  // no such record or it cannot be read.
  bool moveTo(int32_t r, bool fromDisk = false);
  bool isDeleted() const;
  // The field of the current record: bytes as stored, and as text. Text
  // fields lose trailing blanks; numbers are given in the system's form
  // (decimals with the locale's separator); logical fields read "True" or
  // "False"; dates "d.M.yyyy"; a blank (null) value reads as empty text.
  QByteArray rawField(int index) const;
  QString fieldText(int index) const;
  // Puts the text into the current record's buffer (posted by post(),
  // moveTo(), append() or close()). Text longer than a text field is cut;
  // numbers, dates and logical values must be valid and fit. False, with
  // the reason in error, when nothing was written.
  bool setFieldText(int index, const QString& text, QString* error = nullptr);
  // Appends a blank record and makes it current.
  bool append();
  // Writes the current record if it changed and flushes the file.
  bool post();

 private:
  bool fail(const QString& text);
  void dropHandle();

  QString name_;
  bool readOnly_ = true;
  void* handle_ = nullptr;  // the library's handle
  DbfLayout layout_;
  DbfCodec codec_;
  QByteArray record_;
  int32_t recNo_ = 0;
  int32_t count_ = 0;
  bool modified_ = false;
  QString lastError_;
};

// Creates a dBase III table at path with the given fields (name, type C, D,
// L or N, width, decimals) in the Windows-1250 code page. The table is made
// aside and put in place whole, replacing a file at path; a code-page file
// and an index beside the old file go with it. False, with the reason in
// error, when a field is invalid or the file cannot be written.
struct DbfFieldDef {
  QString name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};
// A name of 1…10 bytes in Windows-1250; C 1…254 wide, N 1…20 wide with
// decimals at most width − 2, D 8 wide, L 1 wide.
bool IsValidDbfFieldDef(const DbfFieldDef& fieldDef, QString* error = nullptr);
bool CreateDbfFile(const QString& path, const std::vector<DbfFieldDef>& fields,
                   QString* error = nullptr);

// The index file beside a table: the same path with the extension ".IND".
QString IndexPathOf(const QString& tablePath);

}  // namespace velmo
