// The velmo command-line tool, run as a process: it is built next to the
// tests (tools/velmo in the same build tree); the tests are skipped in a
// build that has not built it.

#include "persistence/ModelFile.h"

#include "ModelTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace velmo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Result of one tool run; status stays -1 when the process does not finish within the wait or ends
// abnormally, so neither case can pass a check for exit status 0.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// Resolved against the test executable's own directory, so the tests expect the tool at
// ../tools/velmo/velmo relative to the test binary in the build tree.
QString velmoPath() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("../tools/velmo/velmo"));
}

Outcome velmo(const QStringList& args) {
  QProcess process;
  process.start(velmoPath(), args);
  Outcome run;
  // Waits up to 60 seconds; if the tool cannot start or times out, the Outcome is returned with
  // status -1 and empty out and err.
  if (!process.waitForFinished(60'000)) return run;
  // A crash maps to -1 rather than to whatever exitCode() reports, so a crashed run never looks
  // like a successful one.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  // Both streams are read only after the process has ended, so they hold the whole output.
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

class VelmoTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping instead of failing keeps builds that do not build the tool green.
    if (!QFileInfo(velmoPath()).isExecutable()) GTEST_SKIP() << "velmo is not built";
  }
};

TEST_F(VelmoTool, DumpsFilesOfTheFrameworkClassesAsTheirFixturesSay) {
  // Each fixture name is a base path: the .vlm input and the .dump.txt expected output share it.
  for (const char* name : {"worked-example", "old-variant", "marker-at-end"}) {
    SCOPED_TRACE(name);
    const QString base = dataPath(QString::fromLatin1(name));
    const Outcome run = velmo({QStringLiteral("dump"), base + QStringLiteral(".vlm")});
    // stderr goes into the failure message so a failing dump shows the tool's own complaint.
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8(readFile(base + QStringLiteral(".dump.txt"))));
  }
  const Outcome json = velmo({QStringLiteral("dump"), QStringLiteral("--json"),
                              dataPath(QStringLiteral("worked-example.vlm"))});
  EXPECT_EQ(json.status, 0);
  // The JSON form is checked only for one class entry, not compared in full.
  EXPECT_THAT(json.out.toStdString(), HasSubstr("\"class\": \"TNameEntity\""));
}

TEST_F(VelmoTool, PrintsProtocolTextsAsWarnings) {
  const Outcome run =
      velmo({QStringLiteral("dump"), dataPath(QStringLiteral("unknown-class.vlm"))});
  EXPECT_EQ(run.status, 0);
  // Unknown classes and lost properties appear as warnings on stderr while the exit status stays
  // 0.
  EXPECT_EQ(run.err, QStringLiteral("warning: TGoneStand - Unknown class !\n"
                                    "warning: TGoneStand ? lost property: Depth\n"));
}

TEST_F(VelmoTool, ChecksFilesWithExitStatusAndOffset) {
  const Outcome good =
      velmo({QStringLiteral("check"), dataPath(QStringLiteral("worked-example.vlm"))});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, QStringLiteral("ok: 2 elements, 2 classes\n"));
  const QString damaged = dataPath(QStringLiteral("truncated.vlm"));
  const Outcome bad = velmo({QStringLiteral("check"), damaged});
  EXPECT_EQ(bad.status, 1);
  // An error names the tool, the file, the byte offset and the reason; here the string length 10
  // at offset 289 is larger than the 9 bytes left.
  EXPECT_EQ(bad.err,
            QStringLiteral("velmo: ") + damaged +
                QStringLiteral(": offset 289: string length 10 exceeds the 9 bytes remaining\n"));
  // Usage errors give status 2, apart from file errors (1): check without a file, an unknown
  // command, an unknown dump option and no arguments at all; the --xml case shows options are
  // rejected before the file is read.
  for (const QStringList& args :
       {QStringList{QStringLiteral("check")}, QStringList{QStringLiteral("frob")},
        QStringList{QStringLiteral("dump"), QStringLiteral("--xml"), damaged}, QStringList{}}) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const Outcome usage = velmo(args);
    EXPECT_EQ(usage.status, 2);
    EXPECT_THAT(usage.err.toStdString(), StartsWith("velmo: "));
  }
}

TEST_F(VelmoTool, ConvertsTheOldVariantAndLeavesTheTargetAloneOnFailure) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("converted.vlm"));
  const Outcome run =
      velmo({QStringLiteral("convert"), dataPath(QStringLiteral("old-variant.vlm")), out});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(readFile(out).first(4), QByteArray("VLM0"));
  // The converted file must dump exactly as the old-variant input does.
  EXPECT_EQ(velmo({QStringLiteral("dump"), out}).out,
            QString::fromUtf8(readFile(dataPath(QStringLiteral("old-variant.dump.txt")))));

  const QByteArray before = readFile(out);
  const Outcome failed =
      velmo({QStringLiteral("convert"), dataPath(QStringLiteral("zip-archive.vlm")), out});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(readFile(out), before);
  // Counting hidden files as well shows a failed convert leaves no temporary file behind next to
  // the target.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
}  // namespace velmo::test
