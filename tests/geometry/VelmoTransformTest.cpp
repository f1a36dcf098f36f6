// velmo transform, run as a process: it is built next to the tests
// (tools/velmo in the same build tree); the tests are skipped in a build
// that has not built it.

#include "geometry/Wgs84.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace velmo::test {
namespace {

// status is -1 when the process fails to start, times out or ends abnormally.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// The program is looked up relative to the test binary's directory.
QString velmoPath() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("../tools/velmo/velmo"));
}

Outcome velmo(const QStringList& args, const QByteArray& input = {}) {
  QProcess process;
  process.start(velmoPath(), args);
  // A process that does not start within 60 s yields the default Outcome: status -1 and empty
  // output.
  if (!process.waitForStarted(60'000)) return {};
  process.write(input);
  // Closing stdin lets the "-" mode see the end of its input, so the program can finish.
  process.closeWriteChannel();
  Outcome run;
  if (!process.waitForFinished(60'000)) return run;
  // An abnormal exit is mapped to -1 so it can never look like a success.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

QString Expected(double lat, double lon) {
  const std::optional<TDoubleCoord> m = WGS84toModel(lat, lon);
  // The expected line comes from the in-process WGS84toModel with three decimals, or "-" when that
  // gives no value.
  return m ? QString::asprintf("%.3f %.3f\n", m->X, m->Y) : QStringLiteral("-\n");
}

class VelmoTransform : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test is skipped, not failed, when the executable is absent.
    if (!QFileInfo(velmoPath()).isExecutable()) GTEST_SKIP() << "velmo is not built";
  }
};

TEST_F(VelmoTransform, OnePosition) {
  Outcome run =
      velmo({QStringLiteral("transform"), QStringLiteral("49.5"), QStringLiteral("15.5")});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, Expected(49.5, 15.5));
  // Guards against Expected and the program agreeing on a wrong value.
  EXPECT_TRUE(run.out.startsWith(QStringLiteral("-674238.")));
  // A decimal comma reads the same.
  run = velmo({QStringLiteral("transform"), QStringLiteral("49,5"), QStringLiteral("15,5")});
  EXPECT_EQ(run.out, Expected(49.5, 15.5));
  // Outside the window: a message, no coordinates, status 1.
  run = velmo({QStringLiteral("transform"), QStringLiteral("39.999"), QStringLiteral("15")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_TRUE(run.err.contains(QStringLiteral("outside"))) << run.err.toStdString();
  run = velmo({QStringLiteral("transform"), QStringLiteral("north"), QStringLiteral("15")});
  EXPECT_EQ(run.status, 1);
  run = velmo({QStringLiteral("transform"), QStringLiteral("49.5")});
  // A missing argument exits with status 2, apart from status 1 for bad positions.
  EXPECT_EQ(run.status, 2);
}

TEST_F(VelmoTransform, OneLinePerInputLine) {
  const QByteArray input =
      "49.5 15.5\n"
      "50.0875\t14.4214\r\n"
      "50.0875,14.4214\n"
      "  49,5   15,5  \n"
      "\n"
      "10 10\n"
      "49.5 15.5 300\n"
      "60 5";
  // Tabs, a comma between the numbers, CRLF, padding and decimal commas are each read as a
  // position. The empty line, "10 10" and a line with a third field each give "-". The last line
  // is read without a newline, and any "-" line makes the status 1.
  const Outcome run = velmo({QStringLiteral("transform"), QStringLiteral("-")}, input);
  EXPECT_EQ(run.status, 1);  // some lines could not be transformed
  EXPECT_EQ(run.out, Expected(49.5, 15.5) + Expected(50.0875, 14.4214) +
                         Expected(50.0875, 14.4214) + Expected(49.5, 15.5) +
                         QStringLiteral("-\n-\n-\n") + Expected(60, 5));
  const Outcome good =
      velmo({QStringLiteral("transform"), QStringLiteral("-")}, "49.5 15.5\n49.6 15.6\n");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, Expected(49.5, 15.5) + Expected(49.6, 15.6));
  // Empty input succeeds with no output.
  const Outcome empty = velmo({QStringLiteral("transform"), QStringLiteral("-")});
  EXPECT_EQ(empty.status, 0);
  EXPECT_TRUE(empty.out.isEmpty());
}

}  // namespace
}  // namespace velmo::test
