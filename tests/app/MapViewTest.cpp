// Opening a project and its map: the project file, the raster map list, the
// forest model loaded on a worker, the full redraw by pixels, pan and zoom
// arithmetic and the stand label of a tap. Suites whose name ends in
// "Threads" open projects with a forest model, which loads on a worker.

#include "AppTestSupport.h"

#include "app/MapList.h"
#include "app/ProjectFile.h"

#include "geometry/Projection.h"
#include "mapservices/TileCache.h"
#include "models/ForestModel.h"
#include "models/ForestSelector.h"
#include "persistence/ModelFile.h"

#include <QColor>
#include <QImage>

namespace velmo::test {
namespace {

const QColor kTileColours[2][2] = {{QColor(200, 0, 0), QColor(0, 200, 0)},
                                   {QColor(0, 0, 200), QColor(200, 200, 0)}};
constexpr uint32_t kBackground = 0xFF000000u;

QByteArray Level(const QString& id, int minX, int minY, int tile, int columns, int rows,
                 const QString& over = QStringLiteral("0")) {
  return QStringLiteral(
             "<TileMatrix><ID>%1</ID><MinX>%2</MinX><MinY>%3</MinY>"
             "<TileWidth>%4</TileWidth><TileHeight>%4</TileHeight>"
             "<OverX>%7</OverX><OverY>%7</OverY>"
             "<MatrixWidth>%5</MatrixWidth><MatrixHeight>%6</MatrixHeight>"
             "</TileMatrix>")
      .arg(id)
      .arg(minX)
      .arg(minY)
      .arg(tile)
      .arg(columns)
      .arg(rows)
      .arg(over)
      .toUtf8();
}

// A map element: name, extension, optional tile directory, levels.
QByteArray MapElement(const QString& tag, const QString& name, const QString& ext,
                      const QString& dir, const QByteArray& levels) {
  QByteArray xml =
      "<" + tag.toUtf8() + "><name>" + name.toUtf8() + "</name><ext>" + ext.toUtf8() + "</ext>";
  if (!dir.isEmpty()) xml += "<dir>" + dir.toUtf8() + "</dir>";
  return xml + "<TileMatrixSet>" + levels + "</TileMatrixSet></" + tag.toUtf8() + ">";
}

void WriteTile(const QString& path, const QColor& colour, const char* format = "PNG") {
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(colour);
  QDir().mkpath(QFileInfo(path).absolutePath());
  ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

TAreaElement* Square(double x, double y, double size) {
  auto* area = Create<TAreaElement>().release();
  area->AddXY(x, y + size);
  area->AddXY(x + size, y + size);
  area->AddXY(x + size, y);
  area->AddXY(x, y);
  return area;
}

class MapViewTest : public AppTest {
 protected:
  // A project "Les" beside its map directory "mapy" (one map of 2 x 2
  // tiles of 100 m from (0, 0), and a coarser level of one tile) and, when
  // asked, a forest model of two groups of compartment 1 with a gap
  // between them: 1A1 1a over (0..90, 0..90), 1A1 1b over (110..200, 0..90).
  QString MakeMapProject(bool withForest, const QString& name = QStringLiteral("Les"),
                         const QString& ext = QStringLiteral("png")) {
    const QString dir = rootPath(name);
    const QString maps = dir + QStringLiteral("/mapy");
    WriteFile(maps + QStringLiteral("/Tiles.xml"),
              "<Maps>" +
                  MapElement(QStringLiteral("Map"), QStringLiteral("Porosty"), ext,
                             QStringLiteral("porosty"),
                             Level(QStringLiteral("L1"), 0, 0, 100, 2, 2) +
                                 Level(QStringLiteral("L2"), 0, 0, 200, 1, 1)) +
                  "</Maps>");
    const char* format = ext.startsWith(u'j') ? "JPEG" : "PNG";
    for (int c = 0; c < 2; ++c) {
      for (int r = 0; r < 2; ++r) {
        WriteTile(maps + QStringLiteral("/porosty/L1_%1-%2.%3").arg(c).arg(r).arg(ext),
                  kTileColours[c][r], format);
      }
    }
    WriteTile(maps + QStringLiteral("/porosty/L2_0-0.") + ext, QColor(90, 90, 90), format);
    QByteArray project = "<project>";
    if (withForest) {
      auto model = Create<Tgis_ForestModel>();
      model
          ->CreateSkupina(612345, 1, 1, QStringLiteral("A"), QStringLiteral("1"),
                          QStringLiteral("1a"))
          ->SetGeometry(Square(0, 0, 90));
      model
          ->CreateSkupina(612345, 1, 1, QStringLiteral("A"), QStringLiteral("1"),
                          QStringLiteral("1b"))
          ->SetGeometry(Square(110, 0, 90));
      model
          ->CreateSkupina(612345, 1, 2, QStringLiteral("B"), QStringLiteral("3"),
                          QStringLiteral("1"))
          ->SetGeometry(Square(1000, 1000, 50));
      model->SetUpdateAll(true);
      const ModelSaveResult saved =
          SaveModelFile(model.get(), dir + QStringLiteral("/Les_DET.vlm"));
      EXPECT_TRUE(saved.ok) << saved.error.toStdString();
      project += "<layer><Layer>Det</Layer><File>Les_DET.vlm</File><rok>2021</rok></layer>";
    }
    project += "<layer><Layer>Map</Layer><File>mapy</File><Ext>png</Ext></layer></project>";
    const QString file = dir + u'/' + name + QStringLiteral(".vpx");
    WriteFile(file, project);
    return file;
  }

  TMainForm& StartSmall() {
    TMainFormOptions options;
    options.mapSize = QSize(400, 400);
    return Start(true, options);
  }

  QColor Pixel(int x, int y) { return form().MapImage().pixelColor(x, y); }
  TPageProjection& projection() { return *form().Projection(); }
  bool WaitForForest() {
    return WaitFor([this] { return !form().ForestLoading(); });
  }
};

class MapViewThreads : public MapViewTest {};

// ---- the project file and the map list ------------------------------------------

TEST_F(MapViewTest, ProjectFileLooksUpTheLastEntryOfAKindAndResolvesPaths) {
  const QString file = rootPath(QStringLiteral("p/Les.vpx"));
  WriteFile(file,
            "<project><layer><Layer>Map</Layer><File>stare</File></layer>"
            "<layer><Layer>Det</Layer><File>/data/les/Les_DET.vlm</File><rok>2021</rok></layer>"
            "<layer><Layer>Map</Layer><File>mapy</File></layer>"
            "<layer><Layer>Mapa</Layer><File>jine</File></layer></project>");
  TProjectFile project;
  QString error;
  ASSERT_TRUE(project.Load(file, &error)) << error.toStdString();
  EXPECT_EQ(project.FilePath(QStringLiteral("Map")), rootPath(QStringLiteral("p/mapy")));
  EXPECT_EQ(project.FilePath(QStringLiteral("Det")), QStringLiteral("/data/les/Les_DET.vlm"));
  EXPECT_EQ(project.Value(QStringLiteral("Det"), QStringLiteral("rok")), QStringLiteral("2021"));
  EXPECT_EQ(project.FilePath(QStringLiteral("Edit")), QString());
  EXPECT_EQ(project.Value(QStringLiteral("map"), QStringLiteral("File")), QString());

  WriteFile(file, "<project><layer>");
  EXPECT_FALSE(project.Load(file, &error));
  EXPECT_EQ(project.FilePath(QStringLiteral("Map")), QString());
}

TEST_F(MapViewTest, MapListReadsTheListAndSubdirectoriesReplacingByTileDirectory) {
  const QString maps = rootPath(QStringLiteral("mapy"));
  const QByteArray level = Level(QStringLiteral("A"), 1000, 0, 256, 3, 2, QStringLiteral("6"));
  WriteFile(maps + QStringLiteral("/Tiles.xml"),
            "<Maps>" +
                MapElement(QStringLiteral("m"), QStringLiteral("Ortofoto"), QStringLiteral("j"),
                           QStringLiteral("orto"), level) +
                MapElement(QStringLiteral("m"), QStringLiteral("Porosty"), QStringLiteral("png"),
                           QStringLiteral("Porosty"), level) +
                MapElement(QStringLiteral("m"), QStringLiteral("Prázdná"), QStringLiteral("png"),
                           QStringLiteral("prazdna"), QByteArray()) +
                MapElement(QStringLiteral("m"), QStringLiteral("Ven"), QStringLiteral("png"),
                           QStringLiteral(".."), level) +
                "</Maps>");
  WriteFile(maps + QStringLiteral("/extra/MapTiles.xml"),
            MapElement(QStringLiteral("Map"), QStringLiteral("Extra"), QStringLiteral("png"),
                       QString(), level));
  // The listed "Porosty" again, its directory spelled in other letters.
  WriteFile(maps + QStringLiteral("/porosty/MapTiles.xml"),
            MapElement(QStringLiteral("Map"), QStringLiteral("Porosty 2"), QStringLiteral("png"),
                       QString(), level));
  // A subdirectory whose description has no level adds nothing.
  WriteFile(maps + QStringLiteral("/nic/MapTiles.xml"),
            MapElement(QStringLiteral("Map"), QStringLiteral("Nic"), QStringLiteral("png"),
                       QString(), QByteArray()));
  QDir().mkpath(maps + QStringLiteral("/bez-popisu"));

  TMapList list;
  QStringList progress;
  list.LoadMap(maps, [&](const QString& text) { progress << text; });
  EXPECT_EQ(list.Names(), (QStringList{QStringLiteral("Ortofoto"), QStringLiteral("Porosty 2"),
                                       QStringLiteral("Extra")}));
  EXPECT_EQ(list.MapsDirExists(maps + QStringLiteral("/EXTRA")), 2);
  EXPECT_EQ(list.MapsDirExists(maps + QStringLiteral("/bez-popisu")), -1);
  EXPECT_TRUE(progress.contains(QStringLiteral("Oprava mapy Porosty 2")));
  EXPECT_TRUE(progress.contains(QStringLiteral("Příprava mapy Extra")));
  // Columns 3 x 256 overlapping by 6 from 1000; rows 2 x 256 by 6 from 0.
  TGis_VelmoTilesLayer* first = list.Map(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDoubleRect(), (TDoubleRect{1000, 0, 1756, 506}));
  EXPECT_EQ(first->FExt, QStringLiteral("j"));
  EXPECT_EQ(QDir::cleanPath(first->GetMapDir()), maps + QStringLiteral("/orto"));

  // Without a list only the subdirectories give maps.
  QFile::remove(maps + QStringLiteral("/Tiles.xml"));
  list.LoadMap(maps);
  EXPECT_EQ(list.Count(), 2);
}

// ---- opening a project and drawing its map -----------------------------------------

TEST_F(MapViewTest, OpensWithoutForestModelFileFitsTheFirstMapAndDrawsItsTiles) {
  StartSmall();
  const QString project = MakeMapProject(false);
  WriteFile(project,
            "<project><layer><Layer>Det</Layer><File>chybi.vlm</File></layer>"
            "<layer><Layer>Map</Layer><File>mapy</File></layer></project>");
  ASSERT_TRUE(form().LoadProject(project, false));
  ASSERT_EQ(messages_.errors().size(), 1U);
  EXPECT_EQ(messages_.errors()[0], QStringLiteral("Čtení DET : soubor ") +
                                       rootPath(QStringLiteral("Les/chybi.vlm")) +
                                       QStringLiteral(" neexistuje!"));
  EXPECT_FALSE(form().ForestLoading());
  EXPECT_EQ(form().MapNames(), QStringList{QStringLiteral("Porosty")});
  // The 200 m map fills the 400-pixel view: 0.5 m a pixel, centre (100, 100).
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), 100);
  EXPECT_DOUBLE_EQ(projection().GetCenterY(), 100);
  EXPECT_DOUBLE_EQ(projection().MultX, 0.5);
  EXPECT_EQ(form().State().ActualTileMatrix, 0);   // 100 m tiles are 200 pixels
  EXPECT_EQ(Pixel(100, 300), kTileColours[0][0]);  // row 0 in the south
  EXPECT_EQ(Pixel(300, 300), kTileColours[1][0]);
  EXPECT_EQ(Pixel(100, 100), kTileColours[0][1]);
  EXPECT_EQ(Pixel(300, 100), kTileColours[1][1]);
  EXPECT_EQ(form().BmImage(), form().MapImage());
  EXPECT_FALSE(form().State().Reviewing);
  // The stored view.
  EXPECT_DOUBLE_EQ(
      form().IniFile_S().ReadDouble(QStringLiteral("STATUS"), QStringLiteral("CenterX"), 0), 100);

  // Zoomed in so far that 100 m tiles are 800 pixels and 200 m ones 1600:
  // no level fits, the last is drawn.
  projection().SetScale(projection().GetScale() / 4);
  form().Review(false);
  EXPECT_EQ(form().State().ActualTileMatrix, 1);
  EXPECT_EQ(Pixel(200, 200), QColor(90, 90, 90));
}

TEST_F(MapViewTest, MissingTilesOfOpaqueMapsShowThePlaceholderAndBadTilesDoNotStopTheRedraw) {
  StartSmall();
  const QString project = MakeMapProject(false, QStringLiteral("Les"), QStringLiteral("j"));
  const QString tiles = rootPath(QStringLiteral("Les/mapy/porosty/"));
  QFile::remove(tiles + QStringLiteral("L1_0-0.j"));
  WriteFile(tiles + QStringLiteral("L1_1-1.j"), "not a picture");
  ASSERT_TRUE(form().LoadProject(project, false));
  const QColor placeholder = Pixel(100, 300);
  EXPECT_NE(placeholder, QColor::fromRgba(kBackground));
  EXPECT_NE(placeholder, kTileColours[0][0]);
  EXPECT_EQ(Pixel(300, 100), QColor::fromRgba(kBackground));  // the bad one
  // JPEG colours are near, not exact.
  EXPECT_NEAR(Pixel(300, 300).blue(), 200, 8);
  EXPECT_FALSE(form().State().Reviewing);

  // A map of transparent tiles leaves a missing tile's place to the
  // background.
  const QString png = MakeMapProject(false, QStringLiteral("Bor"));
  QFile::remove(rootPath(QStringLiteral("Bor/mapy/porosty/L1_0-0.png")));
  ASSERT_TRUE(form().LoadProject(png, false));
  EXPECT_EQ(Pixel(100, 300), QColor::fromRgba(kBackground));
  EXPECT_EQ(Pixel(300, 300), kTileColours[1][0]);
}

TEST_F(MapViewTest, AProjectWithoutMapsStillDrawsAndKeepsTheView) {
  StartSmall();
  const QString project = rootPath(QStringLiteral("Prazdny/Prazdny.vpx"));
  WriteFile(project, "<project/>");
  projection().ChangeProjection(500, 600, 2000);
  ASSERT_TRUE(form().LoadProject(project, false));
  EXPECT_EQ(form().Maps().Count(), 0);
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), 500);
  EXPECT_EQ(Pixel(10, 10), QColor::fromRgba(kBackground));
  EXPECT_TRUE(form().ProjectOpen());
  EXPECT_TRUE(messages_.errors().empty());
}

TEST_F(MapViewTest, RedrawsAskedForDuringARedrawEndWithTheNewestView) {
  StartSmall();
  ASSERT_TRUE(form().LoadProject(MakeMapProject(false), false));
  // While the next redraw lets events through (after each tile read), the
  // user pans twice; each asks for a redraw.
  form().Tiles()->Clear();
  int pumped = 0;
  int nested = 0;
  platform::setEventPump([&] {
    ++pumped;
    if (pumped == 2 || pumped == 3) {
      form().Projection()->ChangeProjection(form().Projection()->GetCenterX() + 50,
                                            form().Projection()->GetCenterY(),
                                            form().Projection()->GetScale());
      form().Review(false);
      ++nested;
    }
  });
  form().Review(false);
  platform::setEventPump(nullptr);
  ASSERT_EQ(nested, 2);
  EXPECT_FALSE(form().State().Reviewing);
  for (int slot : form().State().Reviews) EXPECT_EQ(slot, 0);
  // The newest view: centre moved 100 m east, the east tiles at the left
  // of the view, nothing to the right of the map.
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), 200);
  EXPECT_EQ(Pixel(50, 300), kTileColours[1][0]);
  EXPECT_EQ(Pixel(300, 300), QColor::fromRgba(kBackground));
  EXPECT_EQ(form().BmImage(), form().MapImage());
}

// ---- pan, zoom, scale bar, resize --------------------------------------------------

TEST_F(MapViewTest, PanMovesTheDrawnImageAndThenTheCentre) {
  StartSmall();
  ASSERT_TRUE(form().LoadProject(MakeMapProject(false), false));
  form().ImageMouseDown(200, 200);
  form().ImageMouseMove(203, 202);  // within the tap slop: nothing yet
  EXPECT_EQ(form().State().Pani, 0);
  form().ImageMouseMove(250, 230);
  // The pan frame is the last map moved by (50, 30), the background around.
  EXPECT_EQ(form().State().aX, 50);
  EXPECT_EQ(Pixel(100 + 50, 300 + 30), kTileColours[0][0]);
  EXPECT_EQ(Pixel(20, 20), QColor::fromRgba(kBackground));
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), 100);  // not applied yet
  form().ImageMouseUp(300, 100);
  // Dragged by (100, -100) pixels: the map follows the finger.
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), 100 - 100 * 0.5);
  EXPECT_DOUBLE_EQ(projection().GetCenterY(), 100 - 100 * 0.5);
  EXPECT_EQ(Pixel(100 + 100, 300 - 100), kTileColours[0][0]);
  EXPECT_EQ(form().State().Pani, 0);
}

TEST_F(MapViewTest, WheelPinchAndButtonsZoomAroundTheRightPoint) {
  StartSmall();
  ASSERT_TRUE(form().LoadProject(MakeMapProject(false), false));
  const double s = projection().GetScale();
  // Wheel up at the corner: scale × 0.8, the corner's map position stays.
  const QPointF corner = form().ModelPoint(QPointF(0, 0));
  form().ImageMouseWheel(0, 0, 120);
  EXPECT_DOUBLE_EQ(projection().GetScale(), s * 0.8);
  EXPECT_NEAR(form().ModelPoint(QPointF(0, 0)).x(), corner.x(), 1e-9);
  EXPECT_NEAR(form().ModelPoint(QPointF(0, 0)).y(), corner.y(), 1e-9);
  form().ImageMouseWheel(0, 0, -120);
  EXPECT_DOUBLE_EQ(projection().GetScale(), s);

  // A pinch keeps the point under the fingers and ends with 500 ms in which
  // pans are ignored.
  const QPointF under = form().ModelPoint(QPointF(120, 80));
  form().FormGesture(259, 1, 120, 80, 100);
  form().FormGesture(259, 0, 120, 80, 200);
  EXPECT_DOUBLE_EQ(projection().GetScale(), s / 2);
  EXPECT_NEAR(form().ModelPoint(QPointF(120, 80)).x(), under.x(), 1e-9);
  EXPECT_NEAR(form().ModelPoint(QPointF(120, 80)).y(), under.y(), 1e-9);
  form().FormGesture(259, 4, 120, 80, 200);
  EXPECT_TRUE(form().State().ZoomSilence);
  const double x = projection().GetCenterX();
  form().FormGesture(260, 1, 10, 10, 0);
  form().FormGesture(260, 0, 110, 10, 0);
  form().FormGesture(260, 4, 110, 10, 0);
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), x);
  ASSERT_TRUE(WaitFor([&] { return !form().State().ZoomSilence; }));

  // The buttons: twice in is s / 2.25, then out is × 1.5; the centre stays.
  projection().SetScale(s);
  const double cx = projection().GetCenterX();
  form().b_plusClick();
  form().b_plusClick();
  EXPECT_NEAR(projection().GetScale(), s / 2.25, 1e-9 * s);
  form().b_MinusClick();
  EXPECT_NEAR(projection().GetScale(), s * 1.5 / 2.25, 1e-9 * s);
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), cx);
}

TEST_F(MapViewTest, ScaleBarStepsAndResizeKeepsTheView) {
  StartSmall();
  struct Case {
    double metres;  // the available length in metres
    int width;      // bar pixels at 1 m a pixel
    const char* text;
  };
  ASSERT_TRUE(form().LoadProject(MakeMapProject(false), false));
  const double scale = projection().GetScale();
  form().ImageResize(QSize(600, 300));
  EXPECT_EQ(form().MapImage().size(), QSize(600, 300));
  EXPECT_EQ(form().BmImage().size(), QSize(600, 300));
  EXPECT_DOUBLE_EQ(projection().GetScale(), scale);
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), 100);
  // The centre of the map lies at the centre of the new view.
  EXPECT_EQ(Pixel(300 - 50, 150 + 50), kTileColours[0][0]);
  EXPECT_EQ(Pixel(300 + 50, 150 - 50), kTileColours[1][1]);

  // 1 m a pixel; the bar gets the strip length minus 20 pixels.
  projection().ChangeProjection(0, 0, projection().GetScale() / projection().MultX);
  ASSERT_DOUBLE_EQ(projection().MultX, 1.0);
  for (const Case& c : {Case{740, 500, "500 m"}, Case{2600, 2000, "2000 m"},
                        Case{4700, 4000, "4 km"}, Case{15, 10, "10 m"}}) {
    form().SetScaleStripLength(static_cast<int>(c.metres) + 20);
    EXPECT_EQ(form().ScaleBarWidth(), c.width) << c.metres;
    EXPECT_EQ(form().ScaleBarText(), QString::fromUtf8(c.text)) << c.metres;
  }
}

// ---- the forest model and the stand label ---------------------------------------------

TEST_F(MapViewThreads, TapsShowTheStandGroupInsideBetweenAndOutside) {
  StartSmall();
  ASSERT_TRUE(form().LoadProject(MakeMapProject(true), false));
  EXPECT_TRUE(form().ForestLoading());
  EXPECT_EQ(form().StandLabel(), QStringLiteral("Čtení..."));
  // Before the model arrives a tap finds nothing and leaves the label.
  form().ImageTap(100, 300);
  EXPECT_EQ(form().StandLabel(), QStringLiteral("Čtení..."));
  ASSERT_TRUE(WaitForForest());
  ASSERT_NE(form().LHC(), nullptr);
  EXPECT_EQ(form().StandLabel(), QStringLiteral("OK"));
  EXPECT_EQ(form().S_rok(), QStringLiteral("2021"));
  EXPECT_EQ(form().Compartments(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_TRUE(form().FindUnitsAvailable());

  // Model (50, 50) is pixel (100, 300): inside 1A1 1a, highlighted.
  form().ImageTap(100, 300);
  EXPECT_EQ(form().StandLabel(), QStringLiteral("1A1 1a"));
  EXPECT_EQ(form().StandStrings(),
            (TStandStrings{QStringLiteral("612345"), QStringLiteral("1"), QStringLiteral("A"),
                           QStringLiteral("1"), QStringLiteral("1a")}));
  EXPECT_TRUE(form().State().AreaBlinked);
  EXPECT_EQ(Pixel(100, 300), kTileColours[0][0]);                  // inside stays
  EXPECT_LT(Pixel(300, 100).value(), kTileColours[1][1].value());  // outside darkened
  EXPECT_EQ(form().BookDatabase(), rootPath(QStringLiteral("Les/LHC_612345_2021.s3db")));
  // No book database for the unit: the user is told.
  form().l_JPRLsClick();
  ASSERT_EQ(messages_.texts().size(), 1U);
  EXPECT_EQ(messages_.texts()[0],
            QStringLiteral("DB údaje pro LHC 612345 a rok 2021 nejsou k dispozici."));

  // Between the groups (model 100, 50): "JPRL?" and no stand any more, so
  // the book cannot open the last one; the highlight went with the tap.
  form().ImageTap(200, 300);
  EXPECT_EQ(form().StandLabel(), QStringLiteral("JPRL?"));
  EXPECT_EQ(form().StandStrings(), TStandStrings{});
  EXPECT_EQ(Pixel(300, 100), kTileColours[1][1]);
  form().l_JPRLsClick();
  EXPECT_EQ(messages_.texts().size(), 1U);
  // Inside 1A1 1b, then outside every group.
  form().ImageTap(300, 300);
  EXPECT_EQ(form().StandLabel(), QStringLiteral("1A1 1b"));
  form().ImageTap(300, 100);
  EXPECT_EQ(form().StandLabel(), QStringLiteral("JPRL?"));
  // The lookup switch off: a tap asks nothing.
  form().SetCheckJPRL(false);
  form().ImageTap(100, 300);
  EXPECT_EQ(form().StandLabel(), QStringLiteral("JPRL?"));
}

TEST_F(MapViewThreads, FindPanelPicksUnitsAndZoomsToThem) {
  StartSmall();
  ASSERT_TRUE(form().LoadProject(MakeMapProject(true), false));
  ASSERT_TRUE(WaitForForest());
  // Compartment 1 was chosen when the list was filled, down to its first
  // group.
  EXPECT_EQ(form().SubCompartments(), QStringList{QStringLiteral("A")});
  EXPECT_EQ(form().StandGroups(), (QStringList{QStringLiteral("1a"), QStringLiteral("1b")}));
  form().ed_PSKChange(1);
  EXPECT_EQ(form().StandStrings().S_Skupina, QStringLiteral("1b"));
  form().Button12Click();
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), 155);
  EXPECT_GE(projection().GetScale(), 2000);
  form().ed_oddChange(1);
  EXPECT_EQ(form().StandGroups(), QStringList{QStringLiteral("1")});
  form().Button9Click();
  EXPECT_DOUBLE_EQ(projection().GetCenterX(), 1025);
}

TEST_F(MapViewThreads, AModelLoadingForTheProjectLeftIsDropped) {
  StartSmall();
  ASSERT_TRUE(form().LoadProject(MakeMapProject(true), false));
  ASSERT_TRUE(form().ForestLoading());
  // Another project opens before the first one's model has arrived.
  const QString other = MakeMapProject(false, QStringLiteral("Bor"));
  ASSERT_TRUE(form().LoadProject(other, false));
  ASSERT_TRUE(WaitForForest());
  EXPECT_EQ(form().LHC(), nullptr);
  EXPECT_EQ(form().FMSelector(), nullptr);
  form().ImageTap(100, 300);
  EXPECT_NE(form().StandLabel(), QStringLiteral("1A1 1a"));

  // Opened again, it gets its model; opening another one drops it at once.
  ASSERT_TRUE(form().LoadProject(rootPath(QStringLiteral("Les/Les.vpx")), false));
  ASSERT_TRUE(WaitForForest());
  ASSERT_NE(form().LHC(), nullptr);
  ASSERT_TRUE(form().LoadProject(other, false));
  EXPECT_EQ(form().LHC(), nullptr);
  EXPECT_EQ(form().FindForest(50, 50, false), nullptr);
}

}  // namespace
}  // namespace velmo::test
