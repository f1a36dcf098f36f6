// The device settings "service.cfg" with their exact sections and keys, the
// project settings, and what the application events store.

#include "AppTestSupport.h"

#include "app/ProjectPath.h"
#include "geometry/Device.h"
#include "geometry/Projection.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using test::AppTest;

class SettingsTest : public AppTest {
 protected:
  QString Settings() {
    // Reads the raw bytes as UTF-8 so that tests can check exact keys, section names and CRLF line
    // ends.
    return QString::fromUtf8(ReadFile(publicPath(QStringLiteral("service.cfg"))));
  }
  void SetView(double x, double y, double scale) {
    form().Projection()->ChangeProjection(x, y, scale, form().Device()->GetPage());
  }
};

TEST_F(SettingsTest, ViewRoundTripWithExactKeys) {
  Start();
  SetView(-745123.25, -1045000.5, 2500);
  form().Projection_Save();
  const QString text = Settings();
  // Values are written in their shortest form: 2500 has no decimal part, and -1045000.5 keeps one
  // digit.
  EXPECT_TRUE(text.startsWith(QStringLiteral("[STATUS]\r\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\r\nCenterX=-745123.25\r\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\r\nCenterY=-1045000.5\r\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\r\nScale=2500\r\n"))) << text.toStdString();

  Restart();
  form().Projection_Load();
  EXPECT_DOUBLE_EQ(form().Projection()->GetCenterX(), -745123.25);
  EXPECT_DOUBLE_EQ(form().Projection()->GetCenterY(), -1045000.5);
  EXPECT_DOUBLE_EQ(form().Projection()->GetScale(), 2500);
}

// Scale=0 in the file makes Projection_Load keep the whole current view, including the centre,
// even though the stored centre values are valid.
TEST_F(SettingsTest, StoredScaleZeroLeavesTheViewAlone) {
  WriteFile(publicPath(QStringLiteral("service.cfg")),
            "[STATUS]\r\nCenterX=100\r\nCenterY=200\r\nScale=0\r\n");
  Start();
  SetView(5, 6, 1000);
  form().Projection_Load();
  EXPECT_DOUBLE_EQ(form().Projection()->GetCenterX(), 5);
  EXPECT_DOUBLE_EQ(form().Projection()->GetCenterY(), 6);
  EXPECT_DOUBLE_EQ(form().Projection()->GetScale(), 1000);
}

// A decimal comma is accepted: "-745123,75" reads as -745123.75 and "1500,5" as 1500.5.
TEST_F(SettingsTest, DecimalCommaOfOtherToolsIsRead) {
  WriteFile(publicPath(QStringLiteral("service.cfg")),
            "[STATUS]\r\nCenterX=-745123,75\r\nCenterY=-1045000\r\nScale=1500,5\r\n");
  Start();
  form().Projection_Load();
  EXPECT_DOUBLE_EQ(form().Projection()->GetCenterX(), -745123.75);
  EXPECT_DOUBLE_EQ(form().Projection()->GetScale(), 1500.5);
}

TEST_F(SettingsTest, MapColoursAreArgbIntegers) {
  struct Case {
    const char* file;
    uint32_t background;
    uint32_t text;
  };
  // Case 1: an empty file gives opaque black background and white text. Case 2: signed decimal
  // integers are ARGB, so -16711936 is 0xFF00FF00 and -16777216 is 0xFF000000. Case 3: section and
  // key names ignore case, and both $ and 0x hex are read. Case 4: an unreadable value falls back
  // to the defaults.
  const Case cases[] = {
      {"", 0xFF000000u, 0xFFFFFFFFu},
      {"[VIEW]\r\nbcolor=-16711936\r\ntacolor=-16777216\r\n", 0xFF00FF00u, 0xFF000000u},
      {"[view]\r\nBCOLOR=$FFFFFFFF\r\nTaColor=0xFF202020\r\n", 0xFFFFFFFFu, 0xFF202020u},
      {"[VIEW]\r\nbcolor=green\r\n", 0xFF000000u, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    WriteFile(publicPath(QStringLiteral("service.cfg")), c.file);
    Start();
    EXPECT_EQ(form().BackgroundColor().rgba(), c.background) << c.file;
    EXPECT_EQ(form().TextColor().rgba(), c.text) << c.file;
    // The map image starts filled with the background colour.
    EXPECT_EQ(form().MapImage().pixel(0, 0), c.background) << c.file;
    // Dropping the window lets the next Start build a new one that reads the rewritten file.
    form_.reset();
  }
}

TEST_F(SettingsTest, StatusKeysOfTheRun) {
  // Keys the window does not know and comments stay where they are.
  WriteFile(publicPath(QStringLiteral("service.cfg")),
            "; tablet 7\r\n[STATUS]\r\nGpsAllowed=1\r\nTerm=1\r\nOther=kept\r\n");
  Start();
  form().FormShow();
  EXPECT_TRUE(form().State().GpsAllowed);
  // The timer sets Term to 0 while the program runs, and WillTerminate below sets it to 1; only
  // that value changes, and the comment line and the order of keys are kept.
  form().Timer1Timer();
  EXPECT_EQ(Settings(), QStringLiteral("; tablet 7\r\n[STATUS]\r\nGpsAllowed=1\r\nTerm=0\r\n"
                                       "Other=kept\r\n"));
  // Opening a project names it.
  const QString les = MakeProject(QStringLiteral("data/Les.vpx"));
  ASSERT_TRUE(form().LoadProject(les, false));
  // The Project key holds the full path of the opened project.
  EXPECT_TRUE(Settings().contains(QStringLiteral("\r\nProject=") + les + QStringLiteral("\r\n")));
  // Ending in order.
  EXPECT_TRUE(form().HandleAppEvent(TMainForm::AppEvent::WillTerminate));
  EXPECT_TRUE(Settings().contains(QStringLiteral("\r\nTerm=1\r\n")));
}

TEST_F(SettingsTest, GpsAllowedDefaultsToFalse) {
  Start();
  form().FormShow();
  EXPECT_FALSE(form().State().GpsAllowed);
}

TEST_F(SettingsTest, OpeningAProjectSetsItsPathsAndSettingsFile) {
  Start();
  const QString les = MakeProject(QStringLiteral("elsewhere/Les.vpx"));
  ASSERT_TRUE(form().LoadProject(les, false));
  EXPECT_EQ(TProjectPath::Project, les);
  EXPECT_EQ(TProjectPath::UID, QStringLiteral("12345"));
  // Root lies under the public directory wherever the project file itself lives.
  EXPECT_EQ(TProjectPath::Root,
            QDir::toNativeSeparators(publicPath(QStringLiteral("map/project/Les/"))));
  ASSERT_NE(form().IniFile(), nullptr);
  // The window's settings file is the project's CFG path.
  EXPECT_EQ(form().IniFile()->FileName(), TProjectPath::CFG);
  EXPECT_EQ(form().ProjectName(), QStringLiteral("Les"));
  EXPECT_TRUE(QFileInfo(TProjectPath::Audio).isDir());

  // A project file that is gone: the user is told and the list stays.
  EXPECT_FALSE(form().LoadProject(rootPath(QStringLiteral("gone/Bor.vpx")), false));
  ASSERT_EQ(messages_.errors().size(), 1u);
  EXPECT_TRUE(messages_.errors()[0].contains(QStringLiteral("neexistuje")));
  EXPECT_TRUE(form().ProjectListForm()->IsVisible());
  // A failed open keeps the project that was already open.
  EXPECT_EQ(form().ProjectName(), QStringLiteral("Les"));
}

TEST_F(SettingsTest, BackgroundStoresTheViewOfAnOpenProject) {
  Start();
  SetView(10, 20, 3000);
  // Without a project there is no view to keep: the last project's stays.
  EXPECT_TRUE(form().HandleAppEvent(TMainForm::AppEvent::EnteredBackground));
  // Entering the background still sets Application_Background even though no view is written.
  EXPECT_FALSE(Settings().contains(QStringLiteral("CenterX")));
  EXPECT_TRUE(form().State().Application_Background);

  int redraws = 0;
  QObject::connect(&form(), &TMainForm::mapChanged, [&redraws] { ++redraws; });
  // Becoming active after the background clears the flag and emits mapChanged once.
  EXPECT_TRUE(form().HandleAppEvent(TMainForm::AppEvent::BecameActive));
  EXPECT_FALSE(form().State().Application_Background);
  EXPECT_EQ(redraws, 1);
  // Active again without having been away: no redraw.
  form().HandleAppEvent(TMainForm::AppEvent::BecameActive);
  EXPECT_EQ(redraws, 1);

  ASSERT_TRUE(form().LoadProject(MakeProject(QStringLiteral("Les.vpx")), false));
  SetView(-700000, -1100000, 5000);
  EXPECT_TRUE(form().HandleAppEvent(TMainForm::AppEvent::EnteredBackground));
  EXPECT_TRUE(Settings().contains(QStringLiteral("\r\nCenterX=-700000\r\n")));
  EXPECT_TRUE(Settings().contains(QStringLiteral("\r\nScale=5000\r\n")));
  // Other events change nothing and are answered all the same.
  EXPECT_TRUE(form().HandleAppEvent(TMainForm::AppEvent::LowMemory));
}

TEST_F(SettingsTest, ParamsMarkerGivesTheTopBarAMargin) {
  Start();
  EXPECT_FALSE(form().TopBarMargin());
  // The window is dropped before the marker is written, so that the next Start reads it.
  form_.reset();
  // Only the existence of the empty file is checked; its content plays no part.
  WriteFile(systemPath(QStringLiteral("params.prx")), "");
  Start();
  EXPECT_TRUE(form().TopBarMargin());
  // The switch of the view page sets the same margin; it is not stored.
  form().SetViewMarginSwitch(false);
  EXPECT_FALSE(form().TopBarMargin());
  form().SetViewMarginSwitch(true);
  EXPECT_TRUE(form().TopBarMargin());
}

}  // namespace
}  // namespace velmo
