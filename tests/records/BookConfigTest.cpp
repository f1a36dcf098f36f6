// The database directory kept in the home directory's configuration file.

#include "records/BookConfig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velmo::test {
namespace {

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(BookConfig, DirectoryIsKeptAndOtherContentSurvives) {
  QTemporaryDir home;
  const QString config = QDir(home.path()).filePath(TKonfiguraceHK::JmenoSouboru());
  EXPECT_EQ(TKonfiguraceHK::CestaDB(config), QStringLiteral("\\"));

  // Created anew, then read back.
  EXPECT_TRUE(OnSelectDir(home.path(), QStringLiteral("/data/Žďár & <LHC>")).empty());
  EXPECT_EQ(TKonfiguraceHK::CestaDB(config), QStringLiteral("/data/Žďár & <LHC>"));
  EXPECT_TRUE(read(config).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

  // An existing document keeps what else it holds.
  write(config,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><Other a=\"1\">x</Other>"
        "<DBPath>old</DBPath></root>\n");
  ASSERT_TRUE(TKonfiguraceHK::UlozCestuDB(config, QStringLiteral("new")));
  EXPECT_EQ(TKonfiguraceHK::CestaDB(config), QStringLiteral("new"));
  EXPECT_TRUE(read(config).contains("<Other a=\"1\">x</Other>"));

  // Without DBPath it is added; a damaged file is replaced.
  write(config, "<root><Other/></root>");
  ASSERT_TRUE(TKonfiguraceHK::UlozCestuDB(config, QStringLiteral("added")));
  EXPECT_EQ(TKonfiguraceHK::CestaDB(config), QStringLiteral("added"));
  write(config, "<root><DBPath>half");
  EXPECT_EQ(TKonfiguraceHK::CestaDB(config), QStringLiteral("\\"));
  ASSERT_TRUE(TKonfiguraceHK::UlozCestuDB(config, QStringLiteral("again")));
  EXPECT_EQ(TKonfiguraceHK::CestaDB(config), QStringLiteral("again"));

  // A directory that cannot be written to is reported.
  QString error;
  EXPECT_FALSE(TKonfiguraceHK::UlozCestuDB(
      QDir(home.path()).filePath(QStringLiteral("no/such/x.xml")), QStringLiteral("d"), &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace velmo::test
