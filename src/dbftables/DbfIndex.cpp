/*
 * Maps object numbers to table record numbers, and parses the whole numbers that dBase numeric
 * fields hold. TopolIndex keeps entries_ as a vector indexed by object number, with kNoRecord (-1,
 * all bits set on disk) marking a gap. FromBytes and Read decode the little-endian file, and Build
 * fills the vector by walking a DbfTable. Bytes and Write replace the file whole, while WriteEntry
 * patches a single entry in place. Reads stop at kMaxBytes, so entries beyond kLastObjectNumber
 * are never loaded.
 */
#include "dbftables/DbfIndex.h"

#include "framework/TextUtils.h"
#include "topology/Registers.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace velmo {

// One 4-byte entry per object number from 0 through kLastObjectNumber, so the unused entry 0 is
// counted too.
const qint64 TopolIndex::kMaxBytes = 4 * (qint64{kLastObjectNumber} + 1);

std::optional<int64_t> DbfWholeNumber(QByteArrayView raw) {
  // Latin-1 maps every byte to one character, so the decode itself cannot fail; blanks around the
  // number are trimmed.
  const QString text = QString::fromLatin1(raw).trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Integer text such as "12" is taken directly; anything else is parsed as a decimal with '.' as
  // separator, so "12.00" still gives 12.
  if (const auto whole = parseInt64(text)) return whole;
  const std::optional<double> value = parseFloat(text, QChar(u'.'));
  // Rejects non-finite values, fractions such as "12.5" and magnitudes above 9e15, which lies
  // below 2^53, so the double converts to int64_t exactly.
  if (!value || !std::isfinite(*value) || std::trunc(*value) != *value ||
      std::fabs(*value) > 9e15) {
    return std::nullopt;
  }
  return static_cast<int64_t>(*value);
}

TopolIndex TopolIndex::FromBytes(QByteArrayView bytes) {
  TopolIndex index;
  // The division drops a trailing partial entry: 10 bytes give 2 entries. Bytes beyond kMaxBytes
  // are ignored.
  const qsizetype count = std::min<qint64>(bytes.size(), kMaxBytes) / 4;
  index.entries_.resize(static_cast<size_t>(count));
  for (qsizetype i = 0; i < count; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + 4 * i);
    // Little-endian assembly; the bytes FF FF FF FF become -1 after the signed cast, which is
    // kNoRecord.
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    index.entries_[static_cast<size_t>(i)] = static_cast<int32_t>(u);
  }
  return index;
}

std::optional<TopolIndex> TopolIndex::Read(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error != nullptr) *error = file.errorString();
    return std::nullopt;
  }
  // read() stops at kMaxBytes, so a larger file is never loaded whole.
  return FromBytes(file.read(kMaxBytes));
}

std::optional<TopolIndex> TopolIndex::Build(DbfTable& table, int cisloField, int32_t* failedRecord,
                                            int64_t* lastNumber) {
  TopolIndex index;
  int64_t number = 0;
  const int32_t count = table.recordCount();
  // Walks the records in order, so when two live records hold the same number, the later record's
  // Set overwrites the earlier one.
  for (int32_t r = 1; r <= count; ++r) {
    if (!table.moveTo(r)) {
      // On a read failure the partial index is discarded; lastNumber is the last number indexed
      // before record r, or 0 if none was.
      if (failedRecord != nullptr) *failedRecord = r;
      if (lastNumber != nullptr) *lastNumber = number;
      return std::nullopt;
    }
    if (table.isDeleted()) continue;
    const std::optional<int64_t> n = DbfWholeNumber(table.rawField(cisloField));
    // Blank or non-whole CISLO values and numbers IsValidObjectNumber rejects leave no entry.
    if (!n || !IsValidObjectNumber(*n)) continue;
    number = *n;
    index.Set(static_cast<int32_t>(number), r);
  }
  return index;
}

int32_t TopolIndex::RecordOf(int64_t n) const {
  // Invalid numbers and numbers past the vector's end give kNoRecord without indexing; any
  // negative stored value also counts as none.
  if (!IsValidObjectNumber(n) || n >= static_cast<int64_t>(entries_.size())) return kNoRecord;
  const int32_t r = entries_[static_cast<size_t>(n)];
  return r < 0 ? kNoRecord : r;
}

void TopolIndex::Set(int32_t n, int32_t record) {
  // Numbers IsValidObjectNumber rejects are ignored without error, so the vector only grows for
  // accepted numbers.
  if (!IsValidObjectNumber(n)) return;
  if (static_cast<size_t>(n) >= entries_.size()) {
    // Growth fills the new slots with kNoRecord, so gaps read as no record.
    entries_.resize(static_cast<size_t>(n) + 1, kNoRecord);
  }
  entries_[static_cast<size_t>(n)] = record;
}

int32_t TopolIndex::HighestRecord() const {
  int32_t highest = 0;
  // Starts at 0, so an empty index, or one holding only kNoRecord entries, gives 0.
  for (int32_t r : entries_) highest = std::max(highest, r);
  return highest;
}

bool TopolIndex::DisagreesWith(int32_t recordCount) const {
  // Only the highest record named is compared with the count. An index naming records 1…4 agrees
  // with a 4-record table, and an empty index disagrees with any non-empty table.
  return HighestRecord() != recordCount;
}

QByteArray TopolIndex::Bytes() const {
  size_t used = entries_.size();
  while (used > 0 && entries_[used - 1] < 0) --used;
  QByteArray bytes(static_cast<qsizetype>(4 * used), '\xFF');
  for (size_t i = 0; i < used; ++i) {
    const auto u = static_cast<uint32_t>(entries_[i]);
    char* p = bytes.data() + 4 * i;
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>((u >> 8) & 0xFF);
    p[2] = static_cast<char>((u >> 16) & 0xFF);
    p[3] = static_cast<char>((u >> 24) & 0xFF);
  }
  return bytes;
}

bool TopolIndex::Write(const QString& path, QString* error) const {
  const QByteArray bytes = Bytes();
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and commit() renames it over path, so a failed write
  // leaves the old index in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  return true;
}

bool TopolIndex::WriteEntry(const QString& path, int32_t n, int32_t record, QString* error) {
  if (!IsValidObjectNumber(n)) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  // Entry n lies at byte 4·n: for n = 3, byte 12.
  const qint64 at = 4 * qint64{n};
  qint64 size = file.size();
  if (size % 4 != 0) size -= size % 4;  // a torn tail is no entry
  QByteArray bytes;
  // When the file ends before the entry, the gap is filled with 0xFF bytes (kNoRecord) and written
  // along with the entry. Example: size 8 and n = 5 give at = 20; 12 fill bytes plus 4 entry bytes
  // are written from byte 8.
  if (size < at) bytes.fill('\xFF', at - size);
  const auto u = static_cast<uint32_t>(record);
  for (int shift = 0; shift < 32; shift += 8) bytes.append(static_cast<char>((u >> shift) & 0xFF));
  // Writing starts at the old (whole-entry) end when extending, which overwrites a torn tail;
  // otherwise it starts at the entry itself.
  const qint64 from = std::min(size, at);
  if (!file.seek(from) || file.write(bytes) != bytes.size() || !file.flush()) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace velmo
