// The real field application with its QML screens, offscreen: it starts, shows
// the list of known projects with the demo project, keeps every control
// touch-sized, opens a project by a tap, and writes its screenshot.
//
// VELMO_WINDOW_SHOTS=DIR keeps a picture of every screen visited in DIR.

#include "FieldApplication.h"

#include "geometry/Projection.h"
#include "mapservices/TileCache.h"
#include "models/ForestModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace velmo {
namespace {

bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return condition();
}

// The demo data directory written by `velmo demo` (system models in
// map/system, the project in demo/), a smaller unit than run.sh makes. Answers
// the project file.
QString MakeDemo(const QString& directory) {
  const QString velmo =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/velmo/velmo"));
  QProcess process;
  process.start(velmo, {QStringLiteral("demo"), directory, QStringLiteral("--groups"),
                        QStringLiteral("200")});
  EXPECT_TRUE(process.waitForFinished(300000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QString project = QDir(directory).filePath(QStringLiteral("demo/Demo.vpx"));
  EXPECT_TRUE(QFileInfo(project).isFile()) << project.toStdString();
  return project;
}

// The item of that name among the visual children (the views' delegates
// have no object parent).
QQuickItem* FindItem(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = FindItem(child, name)) return found;
  }
  return nullptr;
}

QQuickItem* Find(QQuickWindow* window, const QString& name) {
  return FindItem(window->contentItem(), name);
}

QQuickItem* Find(QQuickWindow* window, const char* name) {
  return Find(window, QString::fromLatin1(name));
}

// Every control the user can touch that is on screen.
QStringList SmallTouchTargets(QQuickItem* root) {
  QStringList small;
  const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0) return;
    const bool touchable = item->inherits("QQuickAbstractButton") ||
                           item->inherits("QQuickTextField") || item->inherits("QQuickSpinBox") ||
                           item->inherits("QQuickComboBox");
    if (touchable && item->isEnabled() && (item->height() < 53 || item->width() < 53)) {
      small << QStringLiteral("%1 \"%2\" %3x%4")
                   .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName())
                   .arg(item->width())
                   .arg(item->height());
    }
    for (QQuickItem* child : item->childItems()) visit(child);
  };
  visit(root);
  return small;
}

void KeepShot(QQuickWindow* window, const char* name) {
  const QString dir = qEnvironmentVariable("VELMO_WINDOW_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  window->grabWindow().save(QDir(dir).filePath(QString::fromLatin1(name) + ".png"));
}

void Tap(QQuickWindow* window, QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

TEST(FieldOptions, DirectoriesFromEnvironmentAndOptions) {
  QProcessEnvironment environment;
  environment.insert(QStringLiteral("VELMO_PUBLIC_DIR"), QStringLiteral("/env/public"));
  environment.insert(QStringLiteral("VELMO_HOME_DIR"), QString());
  const platform::Directories base{QStringLiteral("/p"), QStringLiteral("/h"),
                                   QStringLiteral("/d")};
  const platform::Directories merged = platform::withEnvironment(base, environment);
  EXPECT_EQ(merged.publicDir, QStringLiteral("/env/public"));
  EXPECT_EQ(merged.homeDir, QStringLiteral("/h"));
  EXPECT_EQ(merged.documentsDir, QStringLiteral("/d"));

  FieldOptions options;
  QString error;
  ASSERT_EQ(ParseFieldOptions({QStringLiteral("--home-dir"), QStringLiteral("/x/home"),
                               QStringLiteral("--documents-dir=/x/docs"),
                               QStringLiteral("--add-project"), QStringLiteral("/x/Les.vpx"),
                               QStringLiteral("--size"), QStringLiteral("1920x1200"),
                               QStringLiteral("--screenshot"), QStringLiteral("/x/shot.png")},
                              options, &error),
            ParseResult::Run)
      << error.toStdString();
  EXPECT_EQ(options.directories.homeDir, QStringLiteral("/x/home"));
  EXPECT_EQ(options.directories.documentsDir, QStringLiteral("/x/docs"));
  EXPECT_EQ(options.addProjects, QStringList{QStringLiteral("/x/Les.vpx")});
  EXPECT_EQ(options.size, QSize(1920, 1200));
  EXPECT_EQ(options.screenshot, QStringLiteral("/x/shot.png"));
  for (const QStringList& bad :
       {QStringList{QStringLiteral("--size"), QStringLiteral("0x0")},
        QStringList{QStringLiteral("--home-dir")}, QStringList{QStringLiteral("--unknown")}}) {
    EXPECT_EQ(ParseFieldOptions(bad, options, &error), ParseResult::Error)
        << bad.join(u' ').toStdString();
  }
  EXPECT_EQ(ParseFieldOptions({QStringLiteral("--help")}, options, &error), ParseResult::Help);
}

TEST(FieldWindow, StartsWithTheProjectListAndOpensTheDemoProject) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // Laid out as run.sh lays it out: the demo's data directory is the public
  // one, its volume tables are read as documents.
  const QString project = MakeDemo(root.filePath(QStringLiteral("public")));
  ASSERT_FALSE(HasFailure());
  FieldOptions options;
  options.directories.publicDir = root.filePath(QStringLiteral("public"));
  options.directories.homeDir = root.filePath(QStringLiteral("home"));
  options.directories.documentsDir = QFileInfo(project).absolutePath();
  options.addProjects << project;

  FieldApplication app(options);
  QString error;
  ASSERT_TRUE(app.Start(&error)) << error.toStdString();
  QQuickWindow* window = app.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(1280, 800));

  // The list of projects appears after the start timer.
  QQuickItem* screen = Find(window, "projectListScreen");
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->isVisible());
  ASSERT_TRUE(WaitFor([&] { return screen->isVisible(); }));
  // The demo's system models and volume tables were read at start-up.
  EXPECT_FALSE(app.Form()->SymbolKinds().isEmpty());
  EXPECT_NE(app.Form()->PSYMB(), nullptr);
  EXPECT_FALSE(app.Form()->VolumeTables().Tabulky().empty());
  const QString name = QStringLiteral("Demo");
  auto* list = Find(window, "projectListView");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), 1);
  QQuickItem* row = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    row = Find(window, QStringLiteral("project_") + name);
    return row != nullptr && row->isVisible();
  }));
  EXPECT_EQ(row->property("path").toString(), project);
  EXPECT_EQ(SmallTouchTargets(window->contentItem()), QStringList());
  KeepShot(window, "project-list");

  // The screenshot of the program.
  const QString shot = root.filePath(QStringLiteral("shot.png"));
  bool done = false;
  bool ok = false;
  app.ScreenshotWhenSettled(shot, [&](bool success, const QString& message) {
    done = true;
    ok = success;
    EXPECT_EQ(message, shot);
  });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_TRUE(ok);
  const QImage image(shot);
  EXPECT_EQ(image.size(), QSize(1280, 800));

  // "přidat další" asks for a project file; "Zavřít" shows the list again.
  Tap(window, Find(window, "addProjectButton"));
  QQuickItem* chooser = Find(window, "fileChooser");
  ASSERT_TRUE(WaitFor([&] { return chooser->isVisible(); }));
  EXPECT_FALSE(screen->isVisible());
  EXPECT_EQ(SmallTouchTargets(window->contentItem()), QStringList());
  KeepShot(window, "open-dialog");
  Tap(window, Find(window, "chooserClose"));
  ASSERT_TRUE(WaitFor([&] { return screen->isVisible(); }));

  // The circle selects, a tap on the row opens the project.
  Tap(window, Find(window, QStringLiteral("select_") + name));
  EXPECT_EQ(app.Form()->ProjectListForm()->SelectedRow(), 0);
  KeepShot(window, "project-selected");
  Tap(window, row);
  ASSERT_TRUE(WaitFor([&] { return !screen->isVisible(); }));
  EXPECT_TRUE(app.Form()->ProjectOpen());
  EXPECT_EQ(app.Form()->ProjectName(), name);

  // The map is drawn; once the forest model is there, a tap on a stand
  // group shows its label.
  TMainForm* form = app.Form();
  ASSERT_TRUE(WaitFor([&] { return !form->ForestLoading() && form->LHC() != nullptr; }, 60000));
  QQuickItem* label = Find(window, "standLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->property("text").toString(), QStringLiteral("OK"));
  QQuickItem* map = Find(window, "map");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(form->MapImage().size(), QSize(1280, 800));
  EXPECT_EQ(form->Maps().Count(), 1);
  EXPECT_GT(form->Tiles()->Count(), 0);
  // A group whose box centre lies in it, away from the strips and buttons.
  Tgis_PorostniSkupina* target = nullptr;
  QPointF at;
  ForEachStandGroup(*form->LHC(), [&](Tgis_PorostniSkupina& group) {
    if (target != nullptr) return;
    const TDoubleRect box = group.GetDoubleRect();
    const double x = (box.MinX + box.MaxX) / 2;
    const double y = (box.MinY + box.MaxY) / 2;
    const QPointF pixel = form->PixelPoint(x, y);
    if (pixel.x() < 400 || pixel.x() > 1200 || pixel.y() < 250 || pixel.y() > 650) return;
    if (form->FindForestSimple(x, y) != &group) return;
    target = &group;
    at = pixel;
  });
  ASSERT_NE(target, nullptr);
  QTest::mouseClick(window, Qt::LeftButton, {}, map->mapToScene(at).toPoint());
  const QString expected = StandGroupLabel(*target);
  ASSERT_TRUE(WaitFor([&] { return label->property("text").toString() == expected; }))
      << label->property("text").toString().toStdString() << " instead of "
      << expected.toStdString();
  EXPECT_TRUE(form->State().AreaBlinked);
  KeepShot(window, "project-open");
  // A drag pans the map by as much.
  const double centre = form->Projection()->GetCenterX();
  const double metres = form->Projection()->MultX * 200;
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(700, 400));
  for (int x = 690; x >= 500; x -= 10) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 400), window->mapToGlobal(QPointF(x, 400)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &move);
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(500, 400));
  EXPECT_NEAR(form->Projection()->GetCenterX(), centre + metres, 1e-6);
  // The zoom buttons.
  const double scale = form->Projection()->GetScale();
  Tap(window, Find(window, "zoomIn"));
  EXPECT_NEAR(form->Projection()->GetScale(), scale / 1.5, 1e-6 * scale);

  // The side panel and its pages, the top bar, the information screen.
  Tap(window, Find(window, "menuSymbol"));
  ASSERT_TRUE(WaitFor([&] { return Find(window, "mainMenu")->isVisible(); }));
  QTest::qWait(400);  // the panel slides in
  EXPECT_EQ(SmallTouchTargets(window->contentItem()), QStringList());
  KeepShot(window, "menu");
  app.Form()->MainMenuItemClick(3);
  QTest::qWait(50);
  EXPECT_EQ(SmallTouchTargets(window->contentItem()), QStringList());
  KeepShot(window, "options");
  Tap(window, Find(window, "drawerClose"));
  ASSERT_TRUE(WaitFor([&] { return !app.Form()->DrawerOpen(); }));
  QTest::qWait(400);
  // Until the panel has slid out, its overlay takes the taps, and on a busy
  // machine that lasts longer than any fixed wait: tap until one reaches
  // the logo.
  EXPECT_TRUE(WaitFor([&] {
    if (!app.Form()->GetTopBar_Visible()) Tap(window, Find(window, "logo"));
    return app.Form()->GetTopBar_Visible();
  }));
  QTest::qWait(50);
  KeepShot(window, "top-bar");
  Tap(window, Find(window, "infoButton"));
  ASSERT_TRUE(WaitFor([&] { return Find(window, "infoScreen")->isVisible(); }));
  EXPECT_EQ(SmallTouchTargets(window->contentItem()), QStringList());
  KeepShot(window, "info");
  Tap(window, Find(window, "infoClose"));
  EXPECT_FALSE(app.Form()->InfoVisible());

  // The file chooser and the text dialog in both looks.
  app.Form()->BrowseForProject();
  ASSERT_TRUE(WaitFor([&] { return Find(window, "fileChooser")->isVisible(); }));
  EXPECT_EQ(SmallTouchTargets(window->contentItem()), QStringList());
  KeepShot(window, "file-chooser");
  Tap(window, Find(window, "chooserClose"));
  EXPECT_FALSE(app.Form()->FileDialog()->IsVisible());

  TSuperdialog* dialog = app.Form()->Superdialog();
  int cancelled = 0;
  dialog->SetaText(QStringLiteral("Opravdu smazat linii?"));
  dialog->SetOnCancel([&cancelled] { ++cancelled; });
  dialog->Show();
  ASSERT_TRUE(WaitFor([&] { return Find(window, "superDialog")->isVisible(); }));
  EXPECT_EQ(SmallTouchTargets(window->contentItem()), QStringList());
  KeepShot(window, "dialog");
  // A tap on the cover, beside the panel, answers as cancel.
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 400));
  ASSERT_TRUE(WaitFor([&] { return !dialog->IsVisible(); }));
  EXPECT_EQ(cancelled, 1);
  dialog->ResetEvents();
  dialog->SetBriskStyle(true);
  dialog->SetEditMode(true);
  dialog->SetaText(QStringLiteral("Název linie"));
  dialog->SetEditText(QStringLiteral("Cesta k seči"));
  dialog->Show();
  ASSERT_TRUE(WaitFor([&] { return Find(window, "superDialog")->isVisible(); }));
  EXPECT_EQ(SmallTouchTargets(window->contentItem()), QStringList());
  KeepShot(window, "dialog-compact");
  Tap(window, Find(window, "dialogOk"));
  EXPECT_FALSE(dialog->IsVisible());

  // A message for the user.
  platform::userMessages().showMessage(QStringLiteral("LHC už bylo přidáno ...."));
  ASSERT_TRUE(WaitFor([&] { return Find(window, "messageBox")->isVisible(); }));
  KeepShot(window, "message");
  Tap(window, Find(window, "messageOk"));
  EXPECT_TRUE(WaitFor([&] { return !Find(window, "messageBox")->isVisible(); }));

  EXPECT_EQ(app.QmlWarnings(), QStringList());
}

}  // namespace
}  // namespace velmo

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (QGuiApplication::platformName() == u"offscreen") {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
