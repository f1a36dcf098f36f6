/*
 * Opens, reads, edits and creates dBase tables. The header is parsed and checked here before the
 * shapelib library opens the file through hooks that give it exactly this path and no companion
 * file. DbfTable keeps one current record as raw bytes in record_: moveTo loads it, setFieldText
 * changes it in memory, and post writes it back. post runs before any move, append or close. Texts
 * are converted with a codec taken from a .cpg file beside the table, or else from the header's
 * language driver byte. CreateDbfFile builds a table in a temporary directory and then copies it
 * over the target.
 */
#include "dbftables/DbfFile.h"

#include "framework/Cp1250.h"
#include "framework/TextUtils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmo {

// ---- header ------------------------------------------------------------------------

namespace {

constexpr int kFileHeaderBytes = 32;
constexpr int kDescriptorBytes = 32;
constexpr char kHeaderTerminator = 0x0D;

// Little-endian: the bytes 0x34, 0x12 give 0x1234. The caller checks that at+1 lies inside bytes.
uint16_t ReadU16(QByteArrayView bytes, qsizetype at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t ReadU32(QByteArrayView bytes, qsizetype at) {
  return static_cast<uint32_t>(ReadU16(bytes, at)) |
         (static_cast<uint32_t>(ReadU16(bytes, at + 2)) << 16);
}

void SetError(QString* error, const QString& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

// Each 32-byte descriptor gives a field whose offset counts from 1, because byte 0 of a record is
// the deletion flag. Widths 10 and 8 give offsets 1 and 11. Parsing stops at the 0x0D terminator
// or when less than a whole descriptor remains. The name is the first 11 bytes, cut at the first
// NUL.
std::vector<DbfField> ParseDbfFieldDescriptors(QByteArrayView descriptors) {
  std::vector<DbfField> fields;
  int offset = 1;
  for (qsizetype at = 0; at + kDescriptorBytes <= descriptors.size(); at += kDescriptorBytes) {
    if (descriptors[at] == kHeaderTerminator) break;
    const QByteArrayView nameBytes = descriptors.sliced(at, 11);
    const qsizetype nul = nameBytes.indexOf('\0');
    DbfField field;
    field.name = fromCp1250(nul < 0 ? nameBytes : nameBytes.first(nul)).trimmed();
    field.type = descriptors[at + 11];
    field.width = static_cast<uint8_t>(descriptors[at + 16]);
    field.decimals = static_cast<uint8_t>(descriptors[at + 17]);
    field.offset = offset;
    offset += field.width;
    fields.push_back(std::move(field));
  }
  return fields;
}

// The checks run in order and the first that fails sets error and gives nullopt. head must already
// hold headerLength bytes, which open reads.
std::optional<DbfLayout> ParseDbfLayout(QByteArrayView head, qint64 fileSize, QString* error) {
  if (fileSize < kFileHeaderBytes || head.size() < kFileHeaderBytes) {
    SetError(error, QStringLiteral("the file is shorter than a dBase header"));
    return std::nullopt;
  }
  DbfLayout layout;
  layout.version = static_cast<uint8_t>(head[0]);
  // The library reads the count as a signed number: the top bit is no count.
  layout.declaredRecords = ReadU32(head, 4) & 0x7FFFFFFFu;
  layout.headerLength = ReadU16(head, 8);
  layout.recordLength = ReadU16(head, 10);
  layout.languageDriver = static_cast<uint8_t>(head[29]);
  // The header needs at least its 32 fixed bytes plus the terminator.
  if (layout.headerLength < kFileHeaderBytes + 1) {
    SetError(error, QStringLiteral("header length %1 is too short").arg(layout.headerLength));
    return std::nullopt;
  }
  if (layout.headerLength > fileSize || layout.headerLength > head.size()) {
    SetError(error, QStringLiteral("header length %1 lies beyond the end of the file")
                        .arg(layout.headerLength));
    return std::nullopt;
  }
  if (layout.recordLength < 1) {
    SetError(error, QStringLiteral("record length 0"));
    return std::nullopt;
  }
  layout.fields = ParseDbfFieldDescriptors(
      head.sliced(kFileHeaderBytes, layout.headerLength - kFileHeaderBytes));
  // Starts at 1 for the deletion flag. A field of width 0 is refused before the widths are summed.
  int used = 1;
  for (const DbfField& f : layout.fields) {
    if (f.width < 1) {
      SetError(error, QStringLiteral("field %1 has no width").arg(f.name));
      return std::nullopt;
    }
    used += f.width;
  }
  if (used > layout.recordLength) {
    SetError(error, QStringLiteral("the fields (%1 bytes) do not fit the record of %2 bytes")
                        .arg(used)
                        .arg(layout.recordLength));
    return std::nullopt;
  }
  // Example: a 1000-byte file with a header of 97 and records of 30 fits 30 whole records. If the
  // header declares 40, records is 30.
  const qint64 fit = (fileSize - layout.headerLength) / layout.recordLength;
  layout.records = static_cast<int32_t>(std::min<qint64>(layout.declaredRecords, fit));
  return layout;
}

// ---- code pages ------------------------------------------------------------------------

std::optional<DbfCodec> DbfCodec::fromCpg(const QByteArray& content) {
  // Only the text as given is used, trimmed and upper-cased: "utf8" and "UTF-8" both become
  // Kind::Utf8. An empty file gives nullopt.
  QString name = QString::fromLatin1(content).trimmed().toUpper();
  if (name.isEmpty()) return std::nullopt;
  if (name == QStringLiteral("UTF-8") || name == QStringLiteral("UTF8")) {
    return DbfCodec(Kind::Utf8, QStringLiteral("UTF-8"));
  }
  // Matches "1250", "CP1250", "ANSI 1250", "WINDOWS-1250" and "WINDOWS1250", which all give the
  // default codec.
  static const QRegularExpression kAnsi1250(QStringLiteral("^(ANSI |CP|WINDOWS-|WINDOWS)?1250$"));
  if (kAnsi1250.match(name).hasMatch()) return DbfCodec();
  bool numeric = false;
  const int number = name.toInt(&numeric);
  // A bare number becomes a codec name: "1252" gives windows-1252, "88592" gives ISO-8859-2, and
  // "866" gives IBM866.
  if (numeric) {
    if (number >= 1251 && number <= 1258) {
      name = QStringLiteral("windows-%1").arg(number);
    } else if (number >= 88591 && number <= 88599) {
      name = QStringLiteral("ISO-8859-%1").arg(number - 88590);
    } else {
      name = QStringLiteral("IBM%1").arg(number);
    }
  }
  // A name Qt has no converter for gives nullopt, so the caller falls back to the language driver
  // byte.
  QStringDecoder probe(name.toLatin1().constData());
  if (!probe.isValid()) return std::nullopt;
  return DbfCodec(Kind::Named, name);
}

DbfCodec DbfCodec::fromLanguageDriver(uint8_t driver) {
  const char* name = nullptr;
  switch (driver) {
    case 0x01:
      name = "IBM437";
      break;
    case 0x02:
      name = "IBM850";
      break;
    case 0x03:
    case 0x58:
    case 0x59:
      name = "windows-1252";
      break;
    case 0x64:
      name = "IBM852";
      break;
    case 0x26:
    case 0x65:
      name = "IBM866";
      break;
    case 0xC9:
      name = "windows-1251";
      break;
    case 0xCA:
      name = "windows-1254";
      break;
    case 0xCB:
      name = "windows-1253";
      break;
    default:
      // Windows-1250, the ANSI code page (0x57), no code page (0) and
      // anything unknown: the system's ANSI code page, Windows-1250.
      return DbfCodec();
  }
  // A driver whose code page Qt cannot convert falls back to the default codec rather than to one
  // that cannot decode.
  if (!QStringDecoder(name).isValid()) return DbfCodec();
  return DbfCodec(Kind::Named, QString::fromLatin1(name));
}

QString DbfCodec::decode(QByteArrayView bytes) const {
  switch (kind_) {
    case Kind::Cp1250:
      return fromCp1250(bytes);
    case Kind::Utf8:
      return QString::fromUtf8(bytes);
    case Kind::Named: {
      // A decoder is built for each call, so decode keeps no state between fields.
      QStringDecoder decoder(name_.toLatin1().constData());
      return decoder.decode(bytes);
    }
  }
  return {};
}

std::optional<QByteArray> DbfCodec::encode(const QString& text) const {
  switch (kind_) {
    case Kind::Cp1250: {
      bool ok = true;
      QByteArray bytes = toCp1250(text, &ok);
      if (!ok) return std::nullopt;
      return bytes;
    }
    case Kind::Utf8:
      return text.toUtf8();
    case Kind::Named: {
      QStringEncoder encoder(name_.toLatin1().constData());
      QByteArray bytes = encoder.encode(text);
      // An unmappable character sets hasError; the nullopt lets setFieldText refuse the text
      // instead of writing replacement bytes.
      if (encoder.hasError()) return std::nullopt;
      return bytes;
    }
  }
  return std::nullopt;
}

// ---- the library's file access ---------------------------------------------------------

namespace {

// The library derives the names of a table's companion files from the name
// it is given and tries two spellings of the extension. Here it opens
// exactly the file it is asked for (the table) and no companion: the code
// page file is read here, and nothing else belongs to a table.
thread_local QByteArray tlTarget;
// The library's last error message for this thread. It is cleared by ExactHooks and filled by
// KeepError, and kept per thread just as tlTarget is.
thread_local QByteArray tlLibraryError;

const SAHooks& LibraryHooks() {
  static const SAHooks hooks = [] {
    SAHooks h;
#ifdef SHPAPI_UTF8_HOOKS
    SASetupUtf8Hooks(&h);
#else
    SASetupDefaultHooks(&h);
#endif
    return h;
  }();
  return hooks;
}

SAFile OpenExactly(const char* name, const char* access) {
  const size_t n = std::strlen(name);
  const bool table =
      n >= 4 && (std::strcmp(name + n - 4, ".dbf") == 0 || std::strcmp(name + n - 4, ".DBF") == 0);
  if (!table || tlTarget.isEmpty()) return nullptr;
  return LibraryHooks().FOpen(tlTarget.constData(), access);
}

// Removal requests from the library are ignored and reported as done, so no file beside the table
// is deleted through it.
int RemoveNothing(const char*) {
  return 0;
}

void KeepError(const char* message) {
  tlLibraryError = message != nullptr ? QByteArray(message) : QByteArray();
}

// Must run just before DBFOpenLL or DBFCreateLL on the same thread. Both callers clear tlTarget as
// soon as the call returns.
SAHooks ExactHooks(const QString& path) {
#ifdef SHPAPI_UTF8_HOOKS
  tlTarget = path.toUtf8();
#else
  tlTarget = QFile::encodeName(path);
#endif
  tlLibraryError.clear();
  SAHooks hooks = LibraryHooks();
  hooks.FOpen = OpenExactly;
  hooks.Remove = RemoveNothing;
  hooks.Error = KeepError;
  return hooks;
}

// The name the library is given: the path with an extension it accepts.
QByteArray LibraryName(const QString& path) {
  // The extension is only for the library's name handling: "a.DBF" is passed as "a.DBF.dbf", while
  // OpenExactly still opens "a.DBF".
  return QFile::encodeName(path) + QByteArrayLiteral(".dbf");
}

DBFHandle AsHandle(void* handle) {
  return static_cast<DBFHandle>(handle);
}

// Example: "/d/Roads.DBF" with ".cpg" gives "/d/Roads.cpg". A path with no suffix gets the
// extension appended.
QString CompanionPath(const QString& tablePath, const QString& extension) {
  // The same spelling of the path, with the last extension replaced.
  const QString suffix = QFileInfo(tablePath).suffix();
  const QString base =
      suffix.isEmpty() ? tablePath : tablePath.left(tablePath.size() - suffix.size() - 1);
  return base + extension;
}

std::optional<DbfCodec> CodecFromCpgBeside(const QString& tablePath) {
  // The lowercase spelling is tried first. A file that cannot be read, or that names an unknown
  // code page, passes on to the next spelling, and then to nullopt.
  for (const QString& ext : {QStringLiteral(".cpg"), QStringLiteral(".CPG")}) {
    QFile file(CompanionPath(tablePath, ext));
    if (!file.open(QIODevice::ReadOnly)) continue;
    // A code page name is short; anything longer is no name.
    const QByteArray content = file.read(256);
    const qsizetype end = content.indexOf('\n');
    if (auto codec = DbfCodec::fromCpg(end < 0 ? content : content.first(end))) return codec;
  }
  return std::nullopt;
}

// The header keeps the year as one byte counted from 1900, hence the clamp to 0..255.
void SetLastModifiedToday(DBFHandle handle) {
  const QDate today = QDate::currentDate();
  DBFSetLastModifiedDate(handle, std::clamp(today.year() - 1900, 0, 255), today.month(),
                         today.day());
}

// ---- field values ----

bool IsBlank(QByteArrayView bytes) {
  // An empty view counts as blank.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// Trimmed Latin-1 text. Decimals 0 give the integer form ("  007" becomes "7"). Otherwise the
// float form is used, or the raw text when neither parses. Text starting with '*' reads as empty.
QString NumberText(const DbfField& field, QByteArrayView raw) {
  QString text = QString::fromLatin1(raw).trimmed();
  if (text.isEmpty() || text.startsWith(u'*')) return {};
  if (field.decimals == 0) {
    if (const auto whole = parseInt64(text)) return QString::number(*whole);
  }
  if (const auto value = parseFloat(text, QChar(u'.'))) return formatFloat(*value);
  return text;
}

// The formats are tried in order and the first valid date wins: "20240131"-style digits first,
// then day.month.year, then ISO.
std::optional<QDate> ParseDate(const QString& text) {
  for (const QString& format :
       {QStringLiteral("yyyyMMdd"), QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd")}) {
    const QDate date = QDate::fromString(text, format);
    if (date.isValid()) return date;
  }
  return std::nullopt;
}

}  // namespace

// ---- DbfTable ----------------------------------------------------------------------------

DbfTable::~DbfTable() {
  // close posts a pending edit before the handle is freed.
  close();
}

bool DbfTable::fail(const QString& text) {
  lastError_ = text;
  return false;
}

// A new name closes the old table first, which writes its pending edit.
void DbfTable::setTableName(const QString& path) {
  if (path == name_) return;
  close();
  name_ = path;
}

void DbfTable::setReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  close();
  readOnly_ = readOnly;
}

// The same empty vector whenever the table is closed, so fieldIndex then finds nothing.
const std::vector<DbfField>& DbfTable::fields() const {
  static const std::vector<DbfField> kNone;
  return isOpen() ? layout_.fields : kNone;
}

int DbfTable::fieldIndex(QStringView name) const {
  const std::vector<DbfField>& all = fields();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Order: read and check the header here, refuse writing to a damaged table, open through the
// library, check the library agrees on the count, then pick the codec. Any failure leaves the
// table closed with lastError_ set.
bool DbfTable::open() {
  if (isOpen()) return true;
  lastError_.clear();
  if (name_.isEmpty()) return fail(QStringLiteral("no table name"));
  QFile file(name_);
  if (!file.open(QIODevice::ReadOnly)) {
    return fail(name_ + QStringLiteral(": ") + file.errorString());
  }
  const qint64 size = file.size();
  QByteArray head = file.read(kFileHeaderBytes);
  if (head.size() == kFileHeaderBytes) {
    // The rest of the header, by its declared length. A short file leaves head short, and
    // ParseDbfLayout reports it.
    head += file.read(std::max(0, ReadU16(head, 8) - kFileHeaderBytes));
  }
  file.close();
  QString why;
  std::optional<DbfLayout> layout = ParseDbfLayout(head, size, &why);
  if (!layout) return fail(name_ + QStringLiteral(": ") + why);
  if (!readOnly_ && layout->damaged()) {
    return fail(name_ +
                QStringLiteral(": the header counts %1 records, the file holds %2; the table "
                               "is read only")
                    .arg(layout->declaredRecords)
                    .arg(layout->records));
  }
  SAHooks hooks = ExactHooks(name_);
  DBFHandle handle = DBFOpenLL(LibraryName(name_).constData(), readOnly_ ? "rb" : "rb+", &hooks);
  // Cleared at once, so later library opens on this thread reach no file.
  tlTarget.clear();
  if (handle == nullptr) {
    return fail(name_ + QStringLiteral(": the dBase library cannot open it ") +
                QString::fromLocal8Bit(tlLibraryError));
  }
  // The library must see at least the records counted here, or later reads by record number could
  // fail.
  if (DBFGetRecordCount(handle) < layout->records) {
    // A file the library reads differently than checked here stays closed.
    DBFClose(handle);
    return fail(name_ + QStringLiteral(": the dBase library cannot read its header"));
  }
  if (!readOnly_) SetLastModifiedToday(handle);
  handle_ = handle;
  layout_ = std::move(*layout);
  count_ = layout_.records;
  recNo_ = 0;
  modified_ = false;
  record_.clear();
  // A .cpg file beside the table takes precedence over the header's language driver byte.
  if (std::optional<DbfCodec> codec = CodecFromCpgBeside(name_)) {
    codec_ = *codec;
  } else {
    codec_ = DbfCodec::fromLanguageDriver(layout_.languageDriver);
  }
  return true;
}

// Discards any pending edit; close posts it first.
void DbfTable::dropHandle() {
  if (handle_ != nullptr) DBFClose(AsHandle(handle_));
  handle_ = nullptr;
  recNo_ = 0;
  count_ = 0;
  modified_ = false;
  record_.clear();
}

void DbfTable::close() {
  if (!isOpen()) return;
  post();
  dropHandle();
}

// r is 1-based and must lie in 1..count_. A pending edit is posted first, and if that fails the
// current record stays as it is.
bool DbfTable::moveTo(int32_t r, bool fromDisk) {
  if (!isOpen()) return fail(QStringLiteral("the table is closed"));
  if (r < 1 || r > count_) return fail(QStringLiteral("no record %1").arg(r));
  if (modified_ && !post()) return false;
  DBFHandle handle = AsHandle(handle_);
  if (fromDisk) {
    // Neither the library's record nor the stream's buffer.
    handle->nCurrentRecord = -1;
    handle->sHooks.FFlush(handle->fp);
  }
  const char* tuple = DBFReadTuple(handle, r - 1);
  if (tuple == nullptr) {
    recNo_ = 0;
    record_.clear();
    return fail(name_ + QStringLiteral(": record %1 cannot be read").arg(r));
  }
  // A copy of exactly one record, so later library reads do not change record_.
  record_ = QByteArray(tuple, layout_.recordLength);
  recNo_ = r;
  return true;
}

bool DbfTable::isDeleted() const {
  // The deletion flag is byte 0 of the record; no record loaded reads as not deleted.
  return !record_.isEmpty() && record_[0] == '*';
}

QByteArray DbfTable::rawField(int index) const {
  if (record_.isEmpty() || index < 0 || index >= static_cast<int>(layout_.fields.size())) {
    return {};
  }
  const DbfField& f = layout_.fields[static_cast<size_t>(index)];
  // The raw bytes, untrimmed and undecoded; empty for a bad index or no record.
  return record_.mid(f.offset, f.width);
}

QString DbfTable::fieldText(int index) const {
  if (record_.isEmpty() || index < 0 || index >= static_cast<int>(layout_.fields.size())) {
    return {};
  }
  const DbfField& f = layout_.fields[static_cast<size_t>(index)];
  const QByteArrayView raw = QByteArrayView(record_).sliced(f.offset, f.width);
  switch (f.type) {
    case 'N':
    case 'F':
      return NumberText(f, raw);
    case 'L':
      // Only the first byte counts; '?', a space or anything else reads as empty.
      switch (raw.isEmpty() ? ' ' : raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          return QStringLiteral("True");
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          return QStringLiteral("False");
        default:
          return {};
      }
    case 'D': {
      if (IsBlank(raw)) return {};
      // Stored as yyyyMMdd and shown as d.M.yyyy; a blank or invalid date reads as empty.
      const QDate date = QDate::fromString(QString::fromLatin1(raw), QStringLiteral("yyyyMMdd"));
      return date.isValid() ? date.toString(QStringLiteral("d.M.yyyy")) : QString();
    }
    default: {
      // Trailing spaces and NULs are padding and are cut before decoding; leading spaces stay.
      qsizetype end = raw.size();
      while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\0')) --end;
      return codec_.decode(raw.first(end));
    }
  }
}

// Changes only record_ and sets modified_; nothing reaches the file until post, moveTo, append or
// close. Each refusal fills both error and lastError_.
bool DbfTable::setFieldText(int index, const QString& text, QString* error) {
  auto refuse = [&](const QString& why) {
    SetError(error, why);
    lastError_ = why;
    return false;
  };
  if (!isOpen() || record_.isEmpty()) return refuse(QStringLiteral("no current record"));
  if (readOnly_) return refuse(QStringLiteral("the table is open for reading only"));
  if (index < 0 || index >= static_cast<int>(layout_.fields.size())) {
    return refuse(QStringLiteral("no such field"));
  }
  const DbfField& f = layout_.fields[static_cast<size_t>(index)];
  QByteArray bytes;
  bool rightAligned = false;
  // The trimmed value serves the number, logical and date types. Text fields encode text as given.
  const QString value = text.trimmed();
  switch (f.type) {
    case 'N':
    case 'F': {
      rightAligned = true;
      if (value.isEmpty()) break;
      const std::optional<double> number = parseFloatTolerant(value);
      if (!number || !std::isfinite(*number)) {
        return refuse(QStringLiteral("\"%1\" is no number").arg(text));
      }
      // Rounded to the field's decimals: "-0.001" with 2 decimals gives "-0.00", which becomes
      // "0.00".
      bytes = QByteArray::number(*number, 'f', f.decimals);
      // A negative value that rounds to zero is written as zero.
      if (bytes.startsWith('-') && std::all_of(bytes.begin() + 1, bytes.end(),
                                               [](char c) { return c == '0' || c == '.'; })) {
        bytes.remove(0, 1);
      }
      // Example: 123456 in a field of width 5 with 0 decimals is refused, not cut.
      if (bytes.size() > f.width) {
        return refuse(QStringLiteral("%1 does not fit field %2 (%3 characters)")
                          .arg(text, f.name)
                          .arg(f.width));
      }
      break;
    }
    case 'L': {
      if (value.isEmpty()) break;
      const QString upper = value.toUpper();
      if (upper == QStringLiteral("TRUE") || upper == QStringLiteral("T") ||
          upper == QStringLiteral("Y") || upper == QStringLiteral("1")) {
        bytes = "T";
      } else if (upper == QStringLiteral("FALSE") || upper == QStringLiteral("F") ||
                 upper == QStringLiteral("N") || upper == QStringLiteral("0")) {
        bytes = "F";
      } else {
        return refuse(QStringLiteral("\"%1\" is no logical value").arg(text));
      }
      break;
    }
    case 'D': {
      if (value.isEmpty()) break;
      const std::optional<QDate> date = ParseDate(value);
      if (!date || date->year() < 1 || date->year() > 9999) {
        return refuse(QStringLiteral("\"%1\" is no date").arg(text));
      }
      bytes = date->toString(QStringLiteral("yyyyMMdd")).toLatin1();
      break;
    }
    case 'C': {
      std::optional<QByteArray> encoded = codec_.encode(text);
      if (!encoded) {
        return refuse(QStringLiteral("\"%1\" has characters the table's code page (%2) lacks")
                          .arg(text, codec_.name()));
      }
      // A dBase text field holds what fits; cut at a character boundary.
      QString rest = text;
      // Chops whole characters, a surrogate pair at a time, until the bytes fit. Under UTF-8,
      // "žža" is 5 bytes; for width 3 it becomes "žž" (4), then "ž" (2).
      while (encoded->size() > f.width && !rest.isEmpty()) {
        rest.chop(rest.size() > 1 && rest.back().isLowSurrogate() ? 2 : 1);
        encoded = codec_.encode(rest);
      }
      bytes = *encoded;
      break;
    }
    default:
      return refuse(
          QStringLiteral("fields of type %1 are not written").arg(QChar::fromLatin1(f.type)));
  }
  // Spaces pad the cell: numbers to the right, everything else to the left. An empty value leaves
  // the whole cell blank.
  QByteArray cell(f.width, ' ');
  if (rightAligned) {
    std::memcpy(cell.data() + (f.width - bytes.size()), bytes.constData(),
                static_cast<size_t>(bytes.size()));
  } else {
    std::memcpy(cell.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
  }
  record_.replace(f.offset, f.width, cell);
  modified_ = true;
  return true;
}

// Writes a blank record at the end and makes it current. A pending edit is posted first.
bool DbfTable::append() {
  if (!isOpen()) return fail(QStringLiteral("the table is closed"));
  if (readOnly_) return fail(QStringLiteral("the table is open for reading only"));
  if (modified_ && !post()) return false;
  QByteArray blank(layout_.recordLength, ' ');
  DBFHandle handle = AsHandle(handle_);
  const int at = DBFGetRecordCount(handle);
  // The library's count must still equal count_, so the record goes right after the last known
  // one.
  if (at != count_ || !DBFWriteTuple(handle, at, blank.data())) {
    return fail(name_ + QStringLiteral(": no record could be appended"));
  }
  DBFUpdateHeader(handle);
  count_ = DBFGetRecordCount(handle);
  record_ = std::move(blank);
  recNo_ = count_;
  modified_ = false;
  return true;
}

// Writes record_ at recNo_ and updates the header. True when closed or when nothing is pending.
// modified_ is cleared before the write.
bool DbfTable::post() {
  if (!isOpen() || !modified_) return true;
  modified_ = false;
  DBFHandle handle = AsHandle(handle_);
  if (recNo_ < 1 || !DBFWriteTuple(handle, recNo_ - 1, record_.data())) {
    return fail(name_ + QStringLiteral(": record %1 could not be written").arg(recNo_));
  }
  DBFUpdateHeader(handle);
  return true;
}

// ---- creation ----------------------------------------------------------------------------

QString IndexPathOf(const QString& tablePath) {
  // The index beside the table, e.g. "/d/roads.dbf" gives "/d/roads.IND".
  return CompanionPath(tablePath, QStringLiteral(".IND"));
}

// The name must encode in the default code page to at most 10 bytes with no NUL. The width and
// decimals rules depend on the type; any other type is refused.
bool IsValidDbfFieldDef(const DbfFieldDef& fieldDef, QString* error) {
  const std::optional<QByteArray> name = DbfCodec().encode(fieldDef.name);
  if (fieldDef.name.isEmpty() || !name || name->size() > 10 || name->contains('\0')) {
    SetError(error, QStringLiteral("invalid field name \"%1\"").arg(fieldDef.name));
    return false;
  }
  bool ok = false;
  switch (fieldDef.type) {
    case 'C':
      ok = fieldDef.width >= 1 && fieldDef.width <= 254 && fieldDef.decimals == 0;
      break;
    case 'N':
      ok = fieldDef.width >= 1 && fieldDef.width <= 20 && fieldDef.decimals >= 0 &&
           (fieldDef.decimals == 0 || fieldDef.decimals <= fieldDef.width - 2);
      break;
    case 'D':
      ok = fieldDef.width == 8 && fieldDef.decimals == 0;
      break;
    case 'L':
      ok = fieldDef.width == 1 && fieldDef.decimals == 0;
      break;
    default:
      break;
  }
  if (!ok) {
    SetError(error, QStringLiteral("invalid field %1 %2 %3 %4")
                        .arg(fieldDef.name, QString(QChar::fromLatin1(fieldDef.type)))
                        .arg(fieldDef.width)
                        .arg(fieldDef.decimals));
  }
  return ok;
}

// Every definition is checked and names are compared before anything is written. The record length
// is 1 for the deletion flag plus all widths and must fit in 16 bits.
bool CreateDbfFile(const QString& path, const std::vector<DbfFieldDef>& fields, QString* error) {
  if (fields.empty()) {
    SetError(error, QStringLiteral("a table needs fields"));
    return false;
  }
  int recordLength = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!IsValidDbfFieldDef(fields[i], error)) return false;
    for (size_t j = 0; j < i; ++j) {
      if (fields[j].name.compare(fields[i].name, Qt::CaseInsensitive) == 0) {
        SetError(error, QStringLiteral("field %1 twice").arg(fields[i].name));
        return false;
      }
    }
    recordLength += fields[i].width;
  }
  if (recordLength > 65535) {
    SetError(error, QStringLiteral("the record would be longer than 65535 bytes"));
    return false;
  }
  // Made aside, then put in place whole: a failure leaves the old file.
  QTemporaryDir aside;
  if (!aside.isValid()) {
    SetError(error, QStringLiteral("no temporary directory: ") + aside.errorString());
    return false;
  }
  const QString scratch = aside.filePath(QStringLiteral("table.dbf"));
  SAHooks hooks = ExactHooks(scratch);
  // The table is created only at scratch, through the exact hooks.
  DBFHandle handle = DBFCreateLL(LibraryName(scratch).constData(), "LDID/200", &hooks);
  tlTarget.clear();
  if (handle == nullptr) {
    SetError(error, QStringLiteral("the dBase library cannot create a table: ") +
                        QString::fromLocal8Bit(tlLibraryError));
    return false;
  }
  SetLastModifiedToday(handle);
  bool added = true;
  for (const DbfFieldDef& fieldDef : fields) {
    // Cannot fail: IsValidDbfFieldDef has already encoded each name.
    const QByteArray name = *DbfCodec().encode(fieldDef.name);
    added = added && DBFAddNativeFieldType(handle, name.constData(), fieldDef.type, fieldDef.width,
                                           fieldDef.decimals) >= 0;
  }
  // Closing writes the header and descriptors, so the file read back is complete.
  DBFClose(handle);
  QFile made(scratch);
  if (!added || !made.open(QIODevice::ReadOnly)) {
    SetError(error, QStringLiteral("the dBase library did not take the fields"));
    return false;
  }
  const QByteArray bytes = made.readAll();
  QSaveFile out(path);
  // QSaveFile replaces the target only on commit, so a failed write leaves the old file untouched.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    SetError(error, path + QStringLiteral(": ") + out.errorString());
    return false;
  }
  // What described the old table describes no more.
  for (const QString& ext : {QStringLiteral(".cpg"), QStringLiteral(".CPG")}) {
    // Removal errors are ignored; a missing file is the usual case.
    QFile::remove(CompanionPath(path, ext));
  }
  QFile::remove(IndexPathOf(path));
  return true;
}

}  // namespace velmo
