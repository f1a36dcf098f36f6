#pragma once
// The private index of a topology table: the file beside the table with the
// extension ".IND", an array of signed 32-bit little-endian record numbers
// (counted from 1) indexed by object number, so that the entry of object n
// lies at byte 4·n; numbers without a record hold all bits set. Only object
// numbers 1…500000 are ever addressed: an entry past the end of the file, or
// beyond that range, is no entry.

#include "dbftables/DbfFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

// The whole number a field holds ("12", " 12", "12.00"); nullopt for
// anything else, blank included.
std::optional<int64_t> DbfWholeNumber(QByteArrayView raw);

class TopolIndex {
 public:
  static constexpr int32_t kNoRecord = -1;
  // Bytes of the largest index: entries for object numbers 0…500000.
  static const qint64 kMaxBytes;

  // Reads the entries for object numbers 0…500000 (anything beyond is
  // never read). nullopt, with the reason in error, when the file cannot
  // be read.
  static std::optional<TopolIndex> Read(const QString& path, QString* error = nullptr);
  // The entries of an index file's bytes (at most kMaxBytes of them).
  static TopolIndex FromBytes(QByteArrayView bytes);

  // From the table's live records: each record whose "CISLO" holds a
  // number 1…500000 (a later record with the same number wins). nullopt
  // when a record cannot be read; failedRecord (when given) then tells
  // which, and lastNumber the number read before it.
  static std::optional<TopolIndex> Build(DbfTable& table, int cisloField,
                                         int32_t* failedRecord = nullptr,
                                         int64_t* lastNumber = nullptr);

  // The record of object n; kNoRecord when the index has none.
  int32_t RecordOf(int64_t n) const;
  void Set(int32_t n, int32_t record);
  // The highest record number any entry names (0 for none).
  int32_t HighestRecord() const;
  // Entries that name a record above recordCount, or none at all below a
  // live record: the table changed since the index was made.
  bool DisagreesWith(int32_t recordCount) const;

  // The file's bytes: 4·(highest number with a record + 1) of them.
  QByteArray Bytes() const;
  // Replaces the file whole (written aside, then renamed over it).
  bool Write(const QString& path, QString* error = nullptr) const;
  // Writes one entry in place, filling a gap before it with "no record".
  // An index is derived data: a torn entry reads as a wrong record, which a
  // look-up detects and rebuilds.
  static bool WriteEntry(const QString& path, int32_t n, int32_t record, QString* error = nullptr);

 private:
  std::vector<int32_t> entries_;
};

}  // namespace velmo
