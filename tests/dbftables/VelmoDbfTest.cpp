// velmo's table commands, run as a process (the tool is built beside the
// tests in the same build tree).

#include "DbfTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace velmo {
namespace {

// Runs the velmo tool as a child process and checks its dbf, dbf-create and dbf-index commands on
// DBF files in a temporary directory. Velmo starts the binary at ../tools/velmo/velmo relative to
// the test executable's directory, waits up to 60 seconds and collects the exit status and both
// output streams into an Outcome. A run that does not finish in time, or ends abnormally, leaves
// status -1.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

Outcome Velmo(const QStringList& args) {
  QProcess process;
  process.start(
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/velmo/velmo")),
      args);
  Outcome run;
  // If the process fails to start or does not finish within 60 s, status stays -1 and both outputs
  // stay empty.
  if (!process.waitForFinished(60'000)) return run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

TEST(VelmoDbf, ListsFindsIndexesAndCreatesTables) {
  QTemporaryDir dir;
  const QString description = dir.filePath(QStringLiteral("popis.crt"));
  const QString table = dir.filePath(QStringLiteral("L0003.DBF"));
  test::WriteFile(description, toCp1250(QStringLiteral("NÁZEV C 12\nŠPATNÝ Q 3\n")));
  Outcome run = Velmo({QStringLiteral("dbf-create"), description, table});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("popis.crt: Spatny typ polozky, radek c.2")));
  test::WriteFile(table,
                  test::RawDbf({{"CISLO", 'N', 6}, {"NAZEV", 'C', 12}},
                               {{"5", toCp1250(QStringLiteral("Mýtina"))}, {"2", "Paseka"}}));

  // The header line comes first, then one line per field as type and width.decimals, then each
  // record as #n with its fields indented.
  run = Velmo({QStringLiteral("dbf"), table});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.startsWith(QStringLiteral("table ") + table +
                                 QStringLiteral(": 2 records, code page windows-1250\n"
                                                "CISLO N 6.0\nNAZEV C 12.0\n#1\n  CISLO = 5\n"
                                                "  NAZEV = Mýtina\n#2\n")))
      << run.out.toStdString();

  // Asking for 2 prints only that record, and the listing leaves an L0003.IND index beside the
  // table.
  run = Velmo({QStringLiteral("dbf"), table, QStringLiteral("2")});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("#2\n  CISLO = 2\n  NAZEV = Paseka\n"));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("L0003.IND"))));
  // Exit codes: 3 when the number is not found, 2 for a non-numeric argument and 1 for a table
  // that cannot be opened.
  EXPECT_EQ(Velmo({QStringLiteral("dbf"), table, QStringLiteral("7")}).status, 3);
  EXPECT_EQ(Velmo({QStringLiteral("dbf"), table, QStringLiteral("x")}).status, 2);
  EXPECT_EQ(Velmo({QStringLiteral("dbf"), dir.filePath(QStringLiteral("chybi.DBF"))}).status, 1);

  QFile::remove(dir.filePath(QStringLiteral("L0003.IND")));
  // dbf-index rebuilds the removed index, and the test expects these exact bytes.
  run = Velmo({QStringLiteral("dbf-index"), table});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(test::ReadFile(dir.filePath(QStringLiteral("L0003.IND"))),
            QByteArray::fromHex("ffffffff"
                                "ffffffff"
                                "02000000"
                                "ffffffff"
                                "ffffffff"
                                "01000000"));
  // A table whose header lies about its size is reported, not read.
  test::WriteFile(
      table, QByteArray("\x03\x7c\x05\x11\x01\x00\x00\x00\xff\x7f", 10) + QByteArray(30, '\0'));
  // The bad header gives exit code 1, the same as a missing table, with an error that mentions the
  // header length.
  run = Velmo({QStringLiteral("dbf"), table});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("header length")));
}

}  // namespace
}  // namespace velmo
