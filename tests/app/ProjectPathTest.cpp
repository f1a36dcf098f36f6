/*
 * Checks TProjectPath, a set of static strings derived from Project and UID. CheckDirectories
 * takes the public directory, computes each path under map/project/<name>/ and creates some of the
 * directories there; Clear empties all of them. Because the state is static, it is shared by every
 * test in the process, so the fixture clears it before and after each test. Each test works in a
 * fresh QTemporaryDir and compares paths as exact strings.
 */
#include "app/ProjectPath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velmo {
namespace {

class ProjectPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Without this, paths set by an earlier test would still be present and could hide a value
    // that CheckDirectories failed to set.
    TProjectPath::Clear();
  }
  void TearDown() override { TProjectPath::Clear(); }
  QString path(const QString& relative) const {
    // TProjectPath values are compared as whole strings, so expected paths need the same native
    // separators.
    return QDir::toNativeSeparators(dir_.filePath(relative));
  }
  QTemporaryDir dir_;
};

TEST_F(ProjectPathTest, SampleProjectGetsItsWorkingDirectory) {
  const QString publicDir = path(QStringLiteral("public"));
  TProjectPath::UID = QStringLiteral("12345");
  // Only the file name matters: ".../anywhere/deeper/Les.vpx" gives PurePrj "Les" and Root
  // "public/map/project/Les/" with a trailing separator.
  TProjectPath::Project = path(QStringLiteral("anywhere/deeper/Les.vpx"));
  QString error;
  ASSERT_TRUE(TProjectPath::CheckDirectories(publicDir, &error)) << error.toStdString();

  const QString root = path(QStringLiteral("public/map/project/Les/"));
  EXPECT_EQ(TProjectPath::System, path(QStringLiteral("public/map/system")));
  EXPECT_EQ(TProjectPath::PurePrj, QStringLiteral("Les"));
  EXPECT_EQ(TProjectPath::Root, root);
  EXPECT_EQ(TProjectPath::User, root + QStringLiteral("Les_USER.vlm"));
  EXPECT_EQ(TProjectPath::CFG, root + QStringLiteral("Les.cfg"));
  // This name takes the UID rather than the project name: UID "12345" gives USERLAYERS_12345.xml.
  EXPECT_EQ(TProjectPath::UserLayers, root + QStringLiteral("USERLAYERS_12345.xml"));
  EXPECT_EQ(TProjectPath::UDSM, root + QStringLiteral("UDSM_Les.vlm"));
  // Layer builds a file name from its argument: "Body" gives UDSML_Les_Body.vlm.
  EXPECT_EQ(TProjectPath::Layer(QStringLiteral("Body")),
            root + QStringLiteral("UDSML_Les_Body.vlm"));
  EXPECT_EQ(TProjectPath::Audio, root + QStringLiteral("audio") + QDir::separator());
  EXPECT_EQ(TProjectPath::Img, root + QStringLiteral("img") + QDir::separator());
  EXPECT_EQ(TProjectPath::Ico, root + QStringLiteral("ico") + QDir::separator());
  EXPECT_EQ(TProjectPath::maps, root + QStringLiteral("maps") + QDir::separator());
  EXPECT_EQ(TProjectPath::wmsoffline, root + QStringLiteral("wmsoffline") + QDir::separator());
  // audio, img and maps are made; ico and wmsoffline by whoever fills them.
  for (const char* made : {"audio", "img", "maps"}) {
    EXPECT_TRUE(QFileInfo(root + QString::fromLatin1(made)).isDir()) << made;
  }
  for (const char* notMade : {"ico", "wmsoffline"}) {
    EXPECT_FALSE(QFileInfo::exists(root + QString::fromLatin1(notMade))) << notMade;
  }
}

TEST_F(ProjectPathTest, NameKeepsInnerDotsAndClearEmptiesEverything) {
  TProjectPath::Project = path(QStringLiteral("LHC 2024.v2.vpx"));
  TProjectPath::UID = QStringLiteral("12345");
  // The error argument may be left out.
  ASSERT_TRUE(TProjectPath::CheckDirectories(path(QStringLiteral("public"))));
  // Only the last extension is removed: "LHC 2024.v2.vpx" gives "LHC 2024.v2".
  EXPECT_EQ(TProjectPath::PurePrj, QStringLiteral("LHC 2024.v2"));
  // Nested fields are set here so the loop below can show that Clear empties them as well.
  TProjectPath::VeryOld.prj.Routes = QStringLiteral("x");
  TProjectPath::Old.Alt.Notes = QStringLiteral("y");
  TProjectPath::Clear();
  for (const QString* s :
       {&TProjectPath::Project, &TProjectPath::PurePrj, &TProjectPath::Root, &TProjectPath::CFG,
        &TProjectPath::User, &TProjectPath::UID, &TProjectPath::UserLayers, &TProjectPath::UDSM,
        &TProjectPath::Audio, &TProjectPath::Img, &TProjectPath::Ico, &TProjectPath::maps,
        &TProjectPath::wmsoffline, &TProjectPath::System, &TProjectPath::VeryOld.prj.Routes,
        &TProjectPath::Old.Alt.Notes}) {
    EXPECT_TRUE(s->isEmpty()) << s->toStdString();
  }
}

TEST_F(ProjectPathTest, DirectoryThatCannotBeMadeIsReported) {
  // The public directory is a file: nothing can be made under it.
  QFile blocker(path(QStringLiteral("public")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TProjectPath::Project = path(QStringLiteral("Les.vpx"));
  QString error;
  // Creating directories fails because "public" is a file; the call returns false and fills the
  // error text.
  EXPECT_FALSE(TProjectPath::CheckDirectories(path(QStringLiteral("public")), &error));
  EXPECT_FALSE(error.isEmpty());
  // The paths are computed all the same.
  EXPECT_EQ(TProjectPath::CFG, path(QStringLiteral("public/map/project/Les/Les.cfg")));
}

}  // namespace
}  // namespace velmo
