// Opens arbitrary bytes as a topology table and its ".IND" index, the way
// the application meets a damaged or hostile pair in a block directory:
// reads every field of every record, looks objects up through the index
// (which may be rebuilt), writes a field and appends a record when the table
// opens for writing, and reads the bytes as a template for a new table.
//
// Input: two bytes giving the table's length n (little-endian), then n
// bytes of table, then the index.

#include "dbftables/Registration.h"
#include "dbftables/TableCreation.h"
#include "dbftables/TopolDBFTable.h"

#include "platform/Services.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class Silent final : public platform::UserMessages {
 public:
  void showMessage(const QString&) override {}
  void showError(const QString&) override {}
};

QTemporaryDir* Scratch() {
  static QTemporaryDir dir;
  return &dir;
}

void Put(const QString& path, const char* data, size_t size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  file.write(data, static_cast<qint64>(size));
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_dbftable: %s\n", what);
    std::abort();
  }
}

}  // namespace

// Qt keeps the main thread's default collator (the class registry's name
// comparisons make it) in per-thread storage that is never freed at exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:QCollator::defaultCompare\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmo::RegisterDbfTableClasses();
  platform::setUserMessages(std::make_shared<Silent>());
  if (!Scratch()->isValid()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  const char* table = reinterpret_cast<const char*>(data) + 2;
  const char* index = table + split;
  const size_t indexSize = size - 2 - split;

  const QString dir = Scratch()->path();
  const QString tablePath = dir + QStringLiteral("/P0001.DBF");
  const QString indexPath = dir + QStringLiteral("/P0001.IND");
  const QString createdPath = dir + QStringLiteral("/B0001.DBF");
  Put(tablePath, table, split);
  Put(indexPath, index, indexSize);
  QFile::remove(createdPath);

  {
    // Every field of every record.
    velmo::DbfTable plain;
    plain.setTableName(tablePath);
    if (plain.open()) {
      Check(plain.recordCount() >= 0, "negative record count");
      Check(static_cast<qint64>(plain.recordCount()) <= static_cast<qint64>(split),
            "more records than bytes");
      const int fields = static_cast<int>(plain.fields().size());
      for (int32_t r = 1; r <= plain.recordCount(); ++r) {
        if (!plain.moveTo(r)) continue;
        for (int f = 0; f < fields; ++f) {
          const QByteArray raw = plain.rawField(f);
          Check(raw.size() == plain.fields()[static_cast<size_t>(f)].width, "field cut short");
          plain.fieldText(f);
        }
      }
    }
  }

  {
    // Look-ups through the index, then writes.
    auto element = velmo::Create<velmo::TTopolDBFTable>();
    const int32_t numbers[] = {1, 2, 3, 7, 255, 65536, 500000, 0, -1, 500001};
    for (int32_t n : numbers) {
      if (element->SetForNameCislo(tablePath, n)) {
        for (const velmo::DbfField& f : std::vector<velmo::DbfField>(element->Dbf().fields())) {
          element->GetFieldAsString(f.name);
        }
      }
    }
    QString error;
    if (element->WriteThrough(tablePath, 1, QStringLiteral("NAZEV"), QStringLiteral("Hájenka"),
                              &error)) {
      // What was written is found again, and reads back.
      Check(element->SetForNameCislo(tablePath, 1), "a written row is not found again");
      Check(element->GetFieldAsString(QStringLiteral("NAZEV")).startsWith(u'H'),
            "a written field does not read back");
    } else {
      Check(!error.isEmpty(), "a failed write without a reason");
    }
    element->Dbf().setReadOnly(false);
    if (element->Dbf().open() && element->Dbf().append()) element->SetObjectNo(9);
  }

  // The bytes as the template of a new table.
  velmo::VytvorDBDleDBF(tablePath, createdPath);
  return 0;
}
