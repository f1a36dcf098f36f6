/*
 * Implements three dBase table commands. dbfCommand prints a table's header, fields and every
 * record, or, given an object number, opens the table as a TTopolDBFTable and prints only that
 * object's row. dbfIndexCommand rebuilds the index through the same element and also requires the
 * index file to exist afterwards. dbfCreateCommand builds a table from a .DBF template or else
 * from a description file.
 */
#include "DbfCommands.h"

#include "Output.h"

#include "dbftables/DbfFile.h"
#include "dbftables/TableCreation.h"
#include "dbftables/TopolDBFTable.h"

#include <QFileInfo>

namespace velmo::cli {

namespace {

// E.g. a field named "KOD" of type 'N', width 6 and 0 decimals prints as "KOD N 6.0".
QString FieldLine(const DbfField& f) {
  return QStringLiteral("%1 %2 %3.%4\n")
      .arg(f.name, QString(QChar::fromLatin1(f.type)))
      .arg(f.width)
      .arg(f.decimals);
}

void PrintRecord(const DbfTable& table) {
  // Deleted records are printed too, marked after their record number.
  QString out = QStringLiteral("#%1%2\n")
                    .arg(table.recNo())
                    .arg(table.isDeleted() ? QStringLiteral(" (deleted)") : QString());
  const std::vector<DbfField>& fields = table.fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    out += QStringLiteral("  ") + fields[i].name + QStringLiteral(" = ") +
           table.fieldText(static_cast<int>(i)) + u'\n';
  }
  printOut(out);
}

}  // namespace

int dbfCommand(const QStringList& args) {
  if (args.isEmpty() || args.size() > 2)
    return usageError(QStringLiteral("dbf needs TABLE [NUMBER]"));
  const QString& path = args[0];
  if (args.size() == 2) {
    bool ok = false;
    const int number = args[1].toInt(&ok);
    if (!ok) return usageError(QStringLiteral("'%1' is no object number").arg(args[1]));
    auto element = Create<TTopolDBFTable>();
    // When the table gives no error text, the failure is reported as "no such table".
    if (!element->SetForName(path)) {
      printError(path + QStringLiteral(": ") +
                 (element->Dbf().lastError().isEmpty() ? QStringLiteral("no such table")
                                                       : element->Dbf().lastError()));
      return 1;
    }
    // A table that opened but holds no row for the number gives exit status 3.
    if (!element->SetRecordForCislo(number)) {
      printError(QStringLiteral("object %1 has no row in %2").arg(number).arg(path));
      return 3;
    }
    PrintRecord(element->Dbf());
    return 0;
  }
  DbfTable table;
  table.setTableName(path);
  if (!table.open()) {
    printError(table.lastError());
    return 1;
  }
  // The damaged note means the header counts more records than recordCount, which is the count the
  // loop below uses.
  QString head =
      QStringLiteral("table %1: %2 records, code page %3%4\n")
          .arg(path)
          .arg(table.recordCount())
          .arg(table.codec().name(),
               table.damaged() ? QStringLiteral(" (the header counts more records)") : QString());
  for (const DbfField& f : table.fields()) head += FieldLine(f);
  printOut(head);
  // Records are numbered from 1; a failing move ends with status 1 after the earlier records were
  // already printed.
  for (int32_t r = 1; r <= table.recordCount(); ++r) {
    if (!table.moveTo(r)) {
      printError(table.lastError());
      return 1;
    }
    PrintRecord(table);
  }
  return 0;
}

int dbfIndexCommand(const QStringList& args) {
  if (args.size() != 1) return usageError(QStringLiteral("dbf-index needs TABLE"));
  auto element = Create<TTopolDBFTable>();
  if (!element->SetForName(args[0])) {
    printError(args[0] + QStringLiteral(": ") +
               (element->Dbf().lastError().isEmpty() ? QStringLiteral("no such table")
                                                     : element->Dbf().lastError()));
    return 1;
  }
  // A failed rebuild gives status 1 with no message of its own here.
  if (!element->OKCreateIndexFile()) return 1;
  const QString index = IndexPathOf(element->GetTableName());
  if (!QFileInfo::exists(index)) return 1;
  printOut(QStringLiteral("ok: %1, %2 records\n").arg(index).arg(element->GetRecordCount()));
  return 0;
}

int dbfCreateCommand(const QStringList& args) {
  if (args.size() != 2) return usageError(QStringLiteral("dbf-create needs DESCRIPTION TABLE"));
  // The test is case-sensitive: a template named "tmpl.dbf" goes to VytvorDBDleCRT.
  const bool created = args[0].endsWith(QStringLiteral(".DBF"), Qt::CaseSensitive)
                           ? VytvorDBDleDBF(args[0], args[1])
                           : VytvorDBDleCRT(args[0], args[1]);
  if (!created) {
    printError(QStringLiteral("no table created from %1").arg(args[0]));
    return 1;
  }
  printOut(QStringLiteral("ok: %1\n").arg(args[1]));
  return 0;
}

}  // namespace velmo::cli
