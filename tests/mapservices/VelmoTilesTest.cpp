// velmo tiles, run as a process (skipped in a build without the tool).

#include "TileSetSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace velmo::test {
namespace {

using ::testing::HasSubstr;

// Status stays -1 when the tool does not finish within the wait or does not exit normally, so a
// hang or a crash fails every status check below; both streams are read as UTF-8.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// The path is taken from the test binary's own directory, one level up, so the tool is found only
// where the build tree puts it next to the tests.
QString velmoPath() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("../tools/velmo/velmo"));
}

// Runs the tool synchronously with a limit of 60 seconds; on time-out it returns the empty Outcome
// with status -1 and reads no output.
Outcome velmo(const QStringList& args) {
  QProcess process;
  process.start(velmoPath(), args);
  Outcome run;
  if (!process.waitForFinished(60'000)) return run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

class VelmoTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing or non-executable tool skips each test of the fixture instead of failing it.
    if (!QFileInfo(velmoPath()).isExecutable()) GTEST_SKIP() << "velmo is not built";
  }
};

TEST_F(VelmoTiles, DescribesChecksAndRendersATileSet) {
  // Both levels cover x 0..2000 and y 0..1000, which gives the extent checked below; P2 has index
  // 0 and P1 index 1, and that index is the level passed to TileColour.
  TileSet set(QStringLiteral("p"), {{QStringLiteral("P2"), 0, 0, 1000, 1000, 0, 0, 2, 1},
                                    {QStringLiteral("P1"), 0, 0, 500, 500, 0, 0, 4, 2}});
  // A level that cannot be walked is named as a warning.
  QByteArray xml = Description(QStringLiteral("set"), QStringLiteral("p"),
                               {{QStringLiteral("P2"), 0, 0, 1000, 1000, 0, 0, 2, 1},
                                {QStringLiteral("P1"), 0, 0, 500, 500, 0, 0, 4, 2},
                                {QStringLiteral("../up"), 0, 0, 500, 500, 0, 0, 4, 2}});
  // The description is rewritten after the tiles are written, with a third level that has no tiles
  // and a path step in its identifier; the tool is expected to report two levels and warn about
  // the third.
  WriteFile(set.Dir() + QStringLiteral("MapTiles.xml"), xml);

  Outcome run = velmo({QStringLiteral("tiles"), set.Dir()});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_THAT(run.out.toStdString(),
              HasSubstr("name: set\next: p\nextent: 0 0 2000 1000\nlevels: 2\n"));
  EXPECT_THAT(run.out.toStdString(), HasSubstr("  P1: 4 x 2 tiles of 500 x 500, overlap 0 x 0"));
  EXPECT_THAT(run.err.toStdString(),
              HasSubstr("warning: MapTiles.xml: level 3 (\"../up\") left out"));

  // One removed tile and one non-image tile of P1 give its 1 missing and 1 damaged; the check is
  // expected to exit with 1 when it finds either.
  QFile::remove(set.TilePath(QStringLiteral("P1"), 3, 1));
  WriteFile(set.TilePath(QStringLiteral("P1"), 0, 1), QByteArray("<?wms error?>"));
  run = velmo({QStringLiteral("tiles"), set.Dir(), QStringLiteral("--check")});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out.toStdString(), HasSubstr("P2: 2 tiles, 0 missing, 0 damaged\n"));
  EXPECT_THAT(run.out.toStdString(), HasSubstr("P1: 8 tiles, 1 missing, 1 damaged\n"));
  EXPECT_THAT(run.out.toStdString(), HasSubstr("damaged: " + set.Dir().toStdString() + "P1_0-1.p"));

  // One unit per pixel about the middle of the set: P1, its tile (2, 0)
  // under the image's bottom middle.
  const QString png = set.Dir() + QStringLiteral("view.png");
  // Scale 5333 is what View uses for one unit per pixel, so a 400 by 200 image about (1000, 500)
  // spans x 800..1200 and y 400..600: P1 columns 1 and 2, rows 0 and 1, the four tiles drawn.
  run = velmo({QStringLiteral("tiles"), set.Dir(), QStringLiteral("--render"), png,
               QStringLiteral("--size"), QStringLiteral("400x200"), QStringLiteral("--center"),
               QStringLiteral("1000"), QStringLiteral("500"), QStringLiteral("--scale"),
               QStringLiteral("5333")});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_THAT(run.out.toStdString(), HasSubstr("4 tiles drawn, 0 missing, 0 damaged"));
  const QImage image(png);
  ASSERT_EQ(image.size(), QSize(400, 200));
  // Pixel (250, 150) lies at x 800 + 250 = 1050, y 600 - 150 = 450, so column 2, row 0; pixel
  // (150, 50) lies at x 950, y 550, so column 1, row 1.
  EXPECT_EQ(image.pixel(250, 150), TileColour(1, 2, 0));
  EXPECT_EQ(image.pixel(150, 50), TileColour(1, 1, 1));
}

TEST_F(VelmoTiles, ReportsMissingDescriptionsAndBadArguments) {
  QTemporaryDir empty;
  Outcome run = velmo({QStringLiteral("tiles"), empty.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err.toStdString(), HasSubstr("MapTiles.xml does not exist"));
  run = velmo({QStringLiteral("tiles")});
  // Argument errors are expected to exit with 2, kept apart from the 1 of a missing description.
  EXPECT_EQ(run.status, 2);
  run = velmo({QStringLiteral("tiles"), empty.path(), QStringLiteral("--size"),
               QStringLiteral("0x5"), QStringLiteral("--render"), QStringLiteral("x.png")});
  EXPECT_EQ(run.status, 2);
  run = velmo(
      {QStringLiteral("tiles"), empty.path(), QStringLiteral("--scale"), QStringLiteral("5")});
  EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace velmo::test
