#pragma once
// Helpers of the dBase table tests: a dBase file written byte by byte (the
// tests' own writer, independent of the library the product uses), GDAL's
// command-line tools as the independent reader and writer, and small table
// builders.

#include "dbftables/DbfFile.h"
#include "framework/Cp1250.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmo::test {

struct RawField {
  const char* name;
  char type;
  int width;
  int decimals = 0;
};

// A dBase III file: header, descriptors, terminator, records, 0x1A. Values
// are given as the bytes to store (padded here: numbers right-aligned,
// everything else left-aligned); a row whose first value starts with "*"
// in `deleted` is marked deleted.
inline QByteArray RawDbf(const std::vector<RawField>& fields,
                         const std::vector<std::vector<QByteArray>>& rows,
                         uint8_t languageDriver = kDbfLanguageDriverCp1250,
                         const std::vector<bool>& deleted = {}) {
  int recordLength = 1;
  for (const RawField& f : fields) recordLength += f.width;
  const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
  QByteArray out(32, '\0');
  out[0] = 0x03;
  out[1] = 124;
  out[2] = 5;
  out[3] = 17;
  const auto n = static_cast<uint32_t>(rows.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  out[8] = static_cast<char>(headerLength & 0xFF);
  out[9] = static_cast<char>(headerLength >> 8);
  out[10] = static_cast<char>(recordLength & 0xFF);
  out[11] = static_cast<char>(recordLength >> 8);
  out[29] = static_cast<char>(languageDriver);
  for (const RawField& f : fields) {
    QByteArray d(32, '\0');
    const QByteArray name(f.name);
    d.replace(0, name.size(), name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
    out += d;
  }
  out += '\x0D';
  for (size_t r = 0; r < rows.size(); ++r) {
    out += r < deleted.size() && deleted[r] ? '*' : ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      const RawField& f = fields[i];
      QByteArray v = i < rows[r].size() ? rows[r][i] : QByteArray();
      v.truncate(f.width);
      const QByteArray pad(f.width - v.size(), ' ');
      out += (f.type == 'N' || f.type == 'F') ? pad + v : v + pad;
    }
  }
  out += '\x1A';
  return out;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A table at path with the fields and rows, written through the product's
// own table code. Values are texts as SetFieldAsString takes them.
inline void MakeTable(const QString& path, const std::vector<DbfFieldDef>& fields,
                      const std::vector<std::vector<QString>>& rows) {
  QString error;
  ASSERT_TRUE(CreateDbfFile(path, fields, &error)) << error.toStdString();
  DbfTable table;
  table.setTableName(path);
  table.setReadOnly(false);
  ASSERT_TRUE(table.open()) << table.lastError().toStdString();
  for (const std::vector<QString>& row : rows) {
    ASSERT_TRUE(table.append());
    for (size_t i = 0; i < row.size(); ++i) {
      ASSERT_TRUE(table.setFieldText(static_cast<int>(i), row[i], &error)) << error.toStdString();
    }
  }
  table.close();
}

// GDAL's tools: the independent dBase reader and writer. The set-up script
// installs them; a missing tool fails the test.
inline QString GdalTool(const char* name) {
  const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
  EXPECT_FALSE(path.isEmpty()) << name << " is missing: run scripts/setup (package gdal-bin)";
  return path;
}

struct ToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

inline ToolRun RunTool(const char* name, const QStringList& args) {
  ToolRun run;
  const QString program = GdalTool(name);
  if (program.isEmpty()) return run;
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000)) return run;
  run.exitCode = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

}  // namespace velmo::test
