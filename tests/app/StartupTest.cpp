// The start-up of the main window, from its constructor to the list of
// projects offered a second later.

#include "AppTestSupport.h"
#include "BookData.h"

#include "app/ProjectList.h"
#include "framework/World.h"
#include "geometry/Device.h"
#include "geometry/Palette.h"
#include "persistence/ModelFile.h"
#include "topology/TopolKinds.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <stdexcept>

namespace velmo {
namespace {

using test::AppTest;

// Fixture with helpers that write the two system model files read at start-up, and that convert
// paths the way the form reports them.
class StartupTest : public AppTest {
 protected:
  // Writes Zn.vlm with two B kinds and one L kind, and PSYMB.vlm as an owner entity with one
  // child. A failing ASSERT only returns from this helper, so callers continue unless they check
  // HasFailure.
  void WriteSystemModels() {
    ASSERT_TRUE(QDir().mkpath(systemPath(QString())));
    auto zn = Create<TTopolDruhy>(QStringLiteral("Zn"));
    for (const char16_t* name : {u"Kříž", u"Pramen"}) {
      zn->GetB()->AddElement(Create<TTopolDruh>(QString::fromUtf16(name)));
    }
    zn->GetL()->AddElement(Create<TTopolDruh>(QStringLiteral("Cesta")));
    ASSERT_TRUE(SaveModelFile(zn.get(), systemPath(QStringLiteral("Zn.vlm"))).ok);
    auto symbols = Create<TOwnerEntity>(QStringLiteral("PSYMB"));
    symbols->AddElement(Create<TOwnerEntity>(QStringLiteral("1")));
    ASSERT_TRUE(SaveModelFile(symbols.get(), systemPath(QStringLiteral("PSYMB.vlm"))).ok);
  }
  // Progress texts and the settings file name use native separators, so expected paths go through
  // the same conversion.
  QString Native(const QString& path) { return QDir::toNativeSeparators(path); }
};

// Walks start-up step by step (constructor, FormCreate, then FormShow and FormActivate) and checks
// what exists after each step.
TEST_F(StartupTest, SequenceFromConstructorToTheProjectList) {
  WriteSystemModels();
  const QString les = MakeProject(QStringLiteral("data/Les.vpx"));
  {
    TProjectList list(homePath(QStringLiteral("LHCS.vlm")));
    list.Add(les);
    ASSERT_TRUE(list.Save());
  }
  QString volumeDir;
  QStringList historyAtVolumes;
  TMainFormOptions options;
  // The hook records the directory and a snapshot of the progress history at the moment the tables
  // load. The snapshot proves the tables load after the project list and both system models.
  options.loadVolumeTables = [&](const QString& directory) {
    volumeDir = directory;
    historyAtVolumes = form().ProgressHistory();
  };
  // With false, the form is only constructed. FormCreate is called by hand below, as the null main
  // tool confirms.
  Start(false, std::move(options));
  // The constructor only opens the settings.
  EXPECT_EQ(form().MainTool(), nullptr);
  EXPECT_EQ(form().IniFile_S().FileName(), Native(publicPath(QStringLiteral("service.cfg"))));

  form().FormCreate();
  // World, main tool and device.
  ASSERT_NE(World(), nullptr);
  ASSERT_NE(form().MainTool(), nullptr);
  EXPECT_EQ(World()->GetMainTool(), form().MainTool());
  EXPECT_EQ(World()->GetUID(), QStringLiteral("12345"));
  EXPECT_EQ(form().GetUser(), QStringLiteral("12345"));
  ASSERT_NE(form().Device(), nullptr);
  // A non-negative index means the device is among the main tool's elements.
  EXPECT_GE(form().MainTool()->IndexOf(form().Device()), 0);
  EXPECT_EQ(form().Projection(), form().Device()->GetProjection());
  // The map image matches the 1280x800 window and starts opaque black.
  EXPECT_EQ(form().MapImage().size(), QSize(1280, 800));
  EXPECT_EQ(form().MapImage().pixel(10, 10), 0xFF000000u);
  // The project list, then the system models, then the volume tables.
  const QStringList expected{
      QStringLiteral("Čtení LHC z ") + Native(homePath(QStringLiteral("LHCS.vlm"))),
      QStringLiteral("Čtení PSYMB z ") + Native(systemPath(QStringLiteral("PSYMB.vlm"))),
      QStringLiteral("Čtení Zn z ") + Native(systemPath(QStringLiteral("Zn.vlm")))};
  EXPECT_EQ(form().ProgressHistory(), expected);
  // The full history was already present when the tables loaded, so the volume tables are the last
  // of the three reading steps.
  EXPECT_EQ(historyAtVolumes, expected);
  EXPECT_EQ(volumeDir, dirs_.documentsDir);
  EXPECT_EQ(form().ProjectListForm()->Count(), 1);
  ASSERT_NE(form().PSYMB(), nullptr);
  ASSERT_NE(form().Zn(), nullptr);
  EXPECT_EQ(form().SymbolKinds(), (QStringList{QStringLiteral("Kříž"), QStringLiteral("Pramen")}));
  // The first B kind written by WriteSystemModels becomes the current one.
  EXPECT_EQ(form().Zn()->GetB()->GetActualDruhName(), QStringLiteral("Kříž"));
  // Colours: 16 entries from the palette, colour 13 chosen.
  ASSERT_EQ(form().ColorList().size(), 16);
  for (int i = 0; i < 16; ++i) {
    const QVariantMap item = form().ColorList()[i].toMap();
    EXPECT_EQ(item[QStringLiteral("text")].toString(), QString::number(i));
    // Each entry's text is its index, and its colour is the palette value at that index.
    EXPECT_EQ(item[QStringLiteral("color")].value<QColor>().rgba(), SystemPaletteValue(i));
  }
  EXPECT_EQ(form().Barva(), 13);
  // The screen: no top bar, no list yet, nothing busy.
  EXPECT_FALSE(form().GetTopBar_Visible());
  EXPECT_FALSE(form().ProjectListForm()->IsVisible());
  EXPECT_FALSE(form().Busy());
  EXPECT_FALSE(form().ProgressVisible());
  // The window's state and timers.
  const TMainFormState& s = form().State();
  EXPECT_EQ(s.EditColors, (std::array<uint32_t, 3>{0xFFFF0000u, 0xFFFF1493u, 0xFFFF1493u}));
  EXPECT_TRUE(s.DataOnBackGround);
  EXPECT_TRUE(s.BmMoving);
  EXPECT_TRUE(s.CHeckJPRL && s.CheckNotes && s.CheckLines && s.CheckAreas);
  EXPECT_EQ(s.ActiveTool, 0);
  EXPECT_EQ(s.ComingActiveTool, -1);
  EXPECT_EQ(s.WaitingActiveTool, -1);
  // All twenty review counters start at zero.
  EXPECT_EQ(s.Reviews, (std::array<int, 20>{}));
  // Timer1 stays idle until FormActivate. The lock (2000 ms) and zoom (500 ms) timers run from
  // creation. The fix and GPS timers have their intervals set but are stopped.
  EXPECT_FALSE(form().Timer1().isActive());
  EXPECT_TRUE(form().LockTimer().isActive());
  EXPECT_EQ(form().LockTimer().interval(), 2000);
  EXPECT_TRUE(form().ZoomTimer().isActive());
  EXPECT_EQ(form().ZoomTimer().interval(), 500);
  EXPECT_FALSE(form().FixTimer().isActive());
  EXPECT_EQ(form().FixTimer().interval(), 1000);
  EXPECT_FALSE(form().GPSTimer().isActive());
  EXPECT_EQ(form().GPSTimer().interval(), 1000);
  EXPECT_FALSE(form().GPSA_Timer().isActive());
  EXPECT_EQ(form().GPSA_Timer().interval(), 100);
  // Nothing was written to the settings yet.
  EXPECT_FALSE(QFile::exists(publicPath(QStringLiteral("service.cfg"))));

  // Measures that the project list waits for Timer1's single 1000 ms shot. The lower bound of 900
  // leaves room for timer accuracy.
  QElapsedTimer clock;
  clock.start();
  form().FormShow();
  form().FormActivate();
  EXPECT_TRUE(form().Timer1().isActive());
  EXPECT_TRUE(form().Timer1().isSingleShot());
  EXPECT_EQ(form().Timer1().interval(), 1000);
  ASSERT_TRUE(WaitFor([&] { return form().ProjectListForm()->IsVisible(); }));
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_TRUE(form().StartupComplete());
  EXPECT_FALSE(form().Timer1().isActive());
  // "Term" is false while the program runs. No project opens by itself.
  EXPECT_EQ(ReadFile(publicPath(QStringLiteral("service.cfg"))), "[STATUS]\r\nTerm=0\r\n");
  EXPECT_FALSE(form().ProjectOpen());
  EXPECT_TRUE(messages_.errors().empty());
}

// Tables written into the documents directory are loaded at start-up. A lookup for SM returns a
// positive volume with status 0.
TEST_F(StartupTest, VolumeTablesComeFromTheDocumentsDirectory) {
  ASSERT_TRUE(demo::writeVolumeTables(dirs_.documentsDir).ok);
  Start();
  EXPECT_FALSE(form().VolumeTables().Tabulky().empty());
  int status = -1;
  EXPECT_GT(form().VolumeTables().VratObjem(QStringLiteral("SM"), 30, 25, 80, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(messages_.errors().empty());
}

// With no files at all, the form falls back to black background, white text, an empty list and no
// models, and still reaches the project list without any message.
TEST_F(StartupTest, FirstRunWithoutAnyFile) {
  Start();
  EXPECT_EQ(form().BackgroundColor().rgba(), 0xFF000000u);
  EXPECT_EQ(form().TextColor().rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(form().ProjectListForm()->Count(), 0);
  EXPECT_EQ(form().Zn(), nullptr);
  EXPECT_EQ(form().PSYMB(), nullptr);
  EXPECT_TRUE(form().ProgressHistory().isEmpty());
  // No volume tables: volumes read 0, the start goes on.
  EXPECT_TRUE(form().VolumeTables().Tabulky().empty());
  form().FormShow();
  // Calling the slot directly skips the one-second wait that the sequence test measures.
  form().Timer1Timer();
  EXPECT_TRUE(form().ProjectListForm()->IsVisible());
  EXPECT_TRUE(messages_.texts().empty());
  EXPECT_TRUE(messages_.errors().empty());
}

// A throwing volume-table loader is caught. Exactly one error is queued, with the form's own text
// rather than the exception's, and start-up continues to the main tool and the project list.
TEST_F(StartupTest, FailingStepIsReportedAndTheRestRuns) {
  TMainFormOptions options;
  options.loadVolumeTables = [](const QString&) { throw std::runtime_error("tables broken"); };
  Start(true, std::move(options));
  ASSERT_EQ(messages_.errors().size(), 1u);
  EXPECT_EQ(messages_.errors()[0], QStringLiteral("Bum"));
  EXPECT_NE(form().MainTool(), nullptr);
  form().FormShow();
  form().Timer1Timer();
  EXPECT_TRUE(form().ProjectListForm()->IsVisible());
}

// Model files holding the wrong class are dropped without any error or message.
TEST_F(StartupTest, SystemModelsOfTheWrongClassAreLeftOutQuietly) {
  WriteSystemModels();
  // Point symbols that are no entity end the loading: no kinds either.
  auto stray = Create<TStringElement>(QStringLiteral("PSYMB"), QStringLiteral("x"));
  QFile::remove(systemPath(QStringLiteral("PSYMB.vlm")));
  ASSERT_TRUE(SaveModelFile(stray.get(), systemPath(QStringLiteral("PSYMB.vlm"))).ok);
  Start();
  EXPECT_EQ(form().PSYMB(), nullptr);
  EXPECT_EQ(form().Zn(), nullptr);
  EXPECT_TRUE(form().SymbolKinds().isEmpty());
  EXPECT_TRUE(messages_.errors().empty());
  EXPECT_TRUE(messages_.texts().empty());

  // A damaged kind catalogue alone.
  form_.reset();
  QFile::remove(systemPath(QStringLiteral("PSYMB.vlm")));
  // A file that is not a valid model leaves Zn null and reports nothing.
  WriteFile(systemPath(QStringLiteral("Zn.vlm")), "VLM0 not really");
  Start();
  EXPECT_EQ(form().Zn(), nullptr);
  EXPECT_TRUE(messages_.errors().empty());
}

// The main tool reacts to messages sent by an element. The test expects message 54 to show the
// project list and message 34 to emit mapChanged exactly once.
TEST_F(StartupTest, MessagesOfTheMainTool) {
  Start();
  int redraws = 0;
  QObject::connect(&form(), &TMainForm::mapChanged, [&redraws] { ++redraws; });
  auto sender = Create<TOwnerElement>(QStringLiteral("sender"));
  sender->SendMsg(54, nullptr, nullptr, false);
  EXPECT_TRUE(form().ProjectListForm()->IsVisible());
  sender->SendMsg(34, nullptr, nullptr, false);
  EXPECT_EQ(redraws, 1);
}

// Tools' progress reports drive the form's indicator. The latest reporter is shown while it
// reports, and the indicator hides only when every started report has ended.
TEST_F(StartupTest, ProgressReportsDriveTheIndicator) {
  Start();
  auto tool = Create<TTool>(QStringLiteral("worker"));
  tool->StartProgress(QStringLiteral("Čtení mapy"), 0, 10);
  EXPECT_TRUE(form().ProgressVisible());
  EXPECT_EQ(form().ProgressText(), QStringLiteral("Čtení mapy"));
  EXPECT_EQ(form().ProgressMax(), 10);
  tool->SetProgress(4);
  EXPECT_EQ(form().ProgressValue(), 4);
  tool->SetMaxProgress(20);
  EXPECT_EQ(form().ProgressMax(), 20);
  tool->SetProgressText(QStringLiteral("Příprava mapy"));
  EXPECT_EQ(form().ProgressText(), QStringLiteral("Příprava mapy"));
  // A second report becomes the one shown while it reports.
  auto other = Create<TTool>(QStringLiteral("other"));
  other->StartProgress(QStringLiteral("Kontrola"), 5, 7);
  EXPECT_EQ(form().ProgressMin(), 5);
  // A report from the first tool brings its range (0 to 20) back into the indicator.
  tool->SetProgress(6);
  EXPECT_EQ(form().ProgressMin(), 0);
  EXPECT_EQ(form().ProgressMax(), 20);
  // Ending the second report keeps the indicator visible, because the first report is still open.
  other->EndProgress();
  EXPECT_TRUE(form().ProgressVisible());
  tool->EndProgress();
  EXPECT_FALSE(form().ProgressVisible());
  // A report that never started changes nothing.
  tool->SetProgress(3);
  EXPECT_FALSE(form().ProgressVisible());
}

}  // namespace
}  // namespace velmo
