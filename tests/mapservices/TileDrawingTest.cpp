// Tile sets drawn offscreen into a QImage and checked by pixels: which level
// is chosen, where tiles land, what overlapping tiles show, and what missing
// and damaged tiles leave behind.

#include "mapservices/TileLayerInterpret.h"

#include "TileSetSupport.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using test::LevelSpec;
using test::TileColour;
using test::TileSet;
using test::View;

constexpr int32_t kMinX = -700100;
constexpr int32_t kMinY = -1100100;

// The offline store's pyramid: tiles of 2000, 1000 and 500 units.
std::vector<LevelSpec> Pyramid() {
  return {{QStringLiteral("P4"), kMinX, kMinY, 2000, 2000, 0, 0, 2, 2},
          {QStringLiteral("P2"), kMinX, kMinY, 1000, 1000, 0, 0, 3, 3},
          {QStringLiteral("P1"), kMinX, kMinY, 500, 500, 0, 0, 6, 6}};
}

Owned<TGis_VelmoTilesLayer> ReadLayer(const QString& dir) {
  auto layer = Create<TGis_VelmoTilesLayer>();
  layer->SetMapDir(dir);
  layer->SetReadDefinition(false);
  EXPECT_EQ(layer->FError, 0) << layer->Problems().join(u'\n').toStdString();
  return layer;
}

struct Drawn {
  TGis_VelmoTilesLayerInterpret::Counts counts;
  bool busyAfter = false;
  bool breakAfter = false;
};

Drawn DrawLayer(View& view, TGis_VelmoTilesLayer* layer,
                const std::shared_ptr<TileCache>& cache = nullptr) {
  auto interpret = Create<TGis_VelmoTilesLayerInterpret>();
  interpret->SetTileCache(cache);
  interpret->Reset(view.device.get());
  interpret->SetInput(layer);
  interpret->DoIt();
  return {interpret->LastCounts(), interpret->GetBusy(), interpret->GetBreakWork()};
}

// ---- level choice and placement ------------------------------------------------

TEST(TileDrawing, LevelChoiceFollowsTheScale) {
  TileSet set(QStringLiteral("png"), Pyramid());
  auto layer = ReadLayer(set.Dir());
  struct Case {
    double unitsPerPixel;
    int level;  // index of the level whose colours appear
    int tileSidePixels;
  };
  // At 1 unit per pixel the 500-unit tiles are 500 pixels wide; at 2 units
  // the 1000-unit tiles are; at 0.5 units no level is narrow enough and the
  // last one is used.
  for (const Case& c : {Case{1.0, 2, 500}, Case{2.0, 1, 500}, Case{0.5, 2, 1000}, Case{4.0, 0, 500},
                        Case{8.0, 0, 250}}) {
    SCOPED_TRACE(c.unitsPerPixel);
    View view(800, 600, kMinX, kMinY, c.unitsPerPixel);
    const Drawn drawn = DrawLayer(view, layer.get());
    EXPECT_GT(drawn.counts.drawn, 0);
    // The tile at the view's bottom-left corner is column 0, row 0 of the
    // chosen level, and it ends tileSidePixels to the right.
    EXPECT_EQ(view.Pixel(1, 598), TileColour(c.level, 0, 0)) << test::Hex(view.Pixel(1, 598));
    if (c.tileSidePixels < 800) {
      EXPECT_EQ(view.Pixel(c.tileSidePixels - 1, 598), TileColour(c.level, 0, 0));
      EXPECT_EQ(view.Pixel(c.tileSidePixels, 598), TileColour(c.level, 1, 0));
    }
  }
}

TEST(TileDrawing, TilesLandWhereTheirRectanglesAreAndRowZeroIsSouthernmost) {
  TileSet set(QStringLiteral("png"), Pyramid());
  auto layer = ReadLayer(set.Dir());
  // One unit per pixel; the page's left edge 250 units into column 0 and
  // its bottom 100 units into row 0: column c spans pixels 500c - 250 to
  // 500c + 250, row 0 spans pixels 200 to 700 from the top (the page is 600
  // high), row 1 spans -300 to 200.
  View view(800, 600, kMinX + 250, kMinY + 100);
  const Drawn drawn = DrawLayer(view, layer.get());
  EXPECT_EQ(drawn.counts.drawn, 6);  // columns 0-2, rows 0-1
  struct Probe {
    int x, y, column, row;
  };
  for (const Probe& p :
       {Probe{0, 599, 0, 0}, Probe{249, 200, 0, 0}, Probe{250, 200, 1, 0}, Probe{749, 599, 1, 0},
        Probe{750, 599, 2, 0}, Probe{249, 199, 0, 1}, Probe{100, 0, 0, 1}, Probe{799, 0, 2, 1}}) {
    EXPECT_EQ(view.Pixel(p.x, p.y), TileColour(2, p.column, p.row))
        << "pixel " << p.x << "," << p.y << " is " << test::Hex(view.Pixel(p.x, p.y));
  }
}

TEST(TileDrawing, TilesAreDrawnWithTheDeviceOpacity) {
  TileSet set(QStringLiteral("png"), Pyramid());
  auto layer = ReadLayer(set.Dir());
  View view(100, 100, kMinX, kMinY);
  view.device->SetOpacity(0.5F);
  DrawLayer(view, layer.get());
  const QRgb tile = TileColour(2, 0, 0);
  const QRgb background = View::kBackground;
  const QRgb seen = view.Pixel(50, 50);
  EXPECT_TRUE(
      test::Near(seen,
                 qRgb((qRed(tile) + qRed(background)) / 2, (qGreen(tile) + qGreen(background)) / 2,
                      (qBlue(tile) + qBlue(background)) / 2),
                 2))
      << test::Hex(seen);
}

// ---- overlap -------------------------------------------------------------------

TEST(TileDrawing, OverlappingTilesAdvanceByTheTileLessTheOverlapAndLaterTilesCover) {
  // Tiles of 500 units overlapping by 10: column k starts at MinX + 490 k;
  // in each overlap strip the later column (and the row above) is on top.
  TileSet set(QStringLiteral("png"), {{QStringLiteral("O"), kMinX, kMinY, 500, 500, 10, 10, 6, 2}});
  auto layer = ReadLayer(set.Dir());
  EXPECT_DOUBLE_EQ(layer->MaxX(), kMinX + 6 * 500 - 5 * 10);
  EXPECT_DOUBLE_EQ(layer->MaxY(), kMinY + 2 * 500 - 1 * 10);
  View view(2200, 1000, kMinX, kMinY);
  DrawLayer(view, layer.get());
  const int bottom = 999;
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(view.Pixel(490 * k - 1, bottom), TileColour(0, k - 1, 0));
    EXPECT_EQ(view.Pixel(490 * k, bottom), TileColour(0, k, 0));
    EXPECT_EQ(view.Pixel(490 * k + 9, bottom), TileColour(0, k, 0));
  }
  // Row 1 starts 490 units above MinY: pixel row 1000 - 490 = 510 and up.
  EXPECT_EQ(view.Pixel(100, 510), TileColour(0, 0, 0));
  EXPECT_EQ(view.Pixel(100, 509), TileColour(0, 0, 1));
  EXPECT_EQ(view.Pixel(100, 501), TileColour(0, 0, 1));  // overlap strip: row 1 on top
  // Above the last row (MaxY = MinY + 990) the background stays.
  EXPECT_EQ(view.Pixel(100, 5), View::kBackground);
}

// ---- missing and bad tiles ---------------------------------------------------------

TEST(TileDrawing, MissingAndDamagedTilesLeaveGapsAndTheWalkGoesOn) {
  TileSet set(QStringLiteral("png"), {{QStringLiteral("P1"), kMinX, kMinY, 500, 500, 0, 0, 3, 2}});
  QFile::remove(set.TilePath(QStringLiteral("P1"), 1, 0));
  test::WriteFile(set.TilePath(QStringLiteral("P1"), 2, 1), QByteArray("this is no picture"));
  const QByteArray png = test::SolidImage(TileColour(0, 0, 1), "PNG");
  test::WriteFile(set.TilePath(QStringLiteral("P1"), 0, 1), png.left(40));
  test::WriteFile(set.TilePath(QStringLiteral("P1"), 2, 0), QByteArray());
  auto layer = ReadLayer(set.Dir());

  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    test::ProtocolScope protocol;
    View view(1500, 1000, kMinX, kMinY);
    const auto cache = cached ? std::make_shared<TileCache>() : nullptr;
    const Drawn drawn = DrawLayer(view, layer.get(), cache);
    EXPECT_EQ(drawn.counts.drawn, 2);
    EXPECT_EQ(drawn.counts.missing, 1);
    EXPECT_EQ(drawn.counts.bad, 3);
    EXPECT_FALSE(drawn.busyAfter);
    EXPECT_FALSE(drawn.breakAfter);
    EXPECT_EQ(view.Pixel(250, 750), TileColour(0, 0, 0));
    EXPECT_EQ(view.Pixel(750, 750), View::kBackground);   // missing
    EXPECT_EQ(view.Pixel(1250, 750), View::kBackground);  // empty file
    EXPECT_EQ(view.Pixel(250, 250), View::kBackground);   // truncated PNG
    EXPECT_EQ(view.Pixel(750, 250), TileColour(0, 1, 1));
    EXPECT_EQ(view.Pixel(1250, 250), View::kBackground);  // not a picture
    // Each damaged tile is named in the protocol; missing ones are not.
    ASSERT_EQ(protocol.texts().size(), 3U);
    EXPECT_TRUE(protocol.texts()[0].contains(u"P1_0-1.png"));
    if (cached) {
      // A damaged tile is remembered as such and not reported again...
      protocol.clear();
      View again(1500, 1000, kMinX, kMinY);
      EXPECT_EQ(DrawLayer(again, layer.get(), cache).counts.read, 0);
      EXPECT_TRUE(protocol.texts().empty());
      // ...until its file changes.
      test::WriteFile(set.TilePath(QStringLiteral("P1"), 2, 1),
                      test::SolidImage(TileColour(0, 2, 1), "PNG"));
      View repaired(1500, 1000, kMinX, kMinY);
      const Drawn after = DrawLayer(repaired, layer.get(), cache);
      EXPECT_EQ(after.counts.read, 1);
      EXPECT_EQ(repaired.Pixel(1250, 250), TileColour(0, 2, 1));
      test::WriteFile(set.TilePath(QStringLiteral("P1"), 2, 1), QByteArray("this is no picture"));
    }
  }
}

TEST(TileDrawing, TilesAreDecodedByContentWhateverTheirExtension) {
  struct Case {
    const char* ext;
    const char* format;
    int tolerance;
  };
  for (const Case& c :
       {Case{"j", "JPEG", 6}, Case{"p", "PNG", 0}, Case{"png", "JPEG", 6}, Case{"jpg", "PNG", 0}}) {
    SCOPED_TRACE(c.ext);
    TileSet set(QString::fromLatin1(c.ext),
                {{QStringLiteral("P1"), kMinX, kMinY, 500, 500, 0, 0, 2, 1}}, c.format);
    auto layer = ReadLayer(set.Dir());
    View view(1000, 500, kMinX, kMinY);
    const Drawn drawn = DrawLayer(view, layer.get());
    EXPECT_EQ(drawn.counts.drawn, 2);
    EXPECT_TRUE(test::Near(view.Pixel(250, 250), TileColour(0, 0, 0), c.tolerance))
        << test::Hex(view.Pixel(250, 250));
    EXPECT_TRUE(test::Near(view.Pixel(750, 250), TileColour(0, 1, 0), c.tolerance));
  }
}

TEST(TileDrawing, ALayerWithAnErrorOrWithoutDeviceDrawsNothing) {
  TileSet set(QStringLiteral("png"), Pyramid());
  auto layer = ReadLayer(set.Dir());
  View view(200, 200, kMinX, kMinY);
  layer->FError = 1;
  EXPECT_EQ(DrawLayer(view, layer.get()).counts.drawn, 0);
  layer->FError = 0;
  auto interpret = Create<TGis_VelmoTilesLayerInterpret>();
  interpret->SetInput(layer.get());
  interpret->DoIt();  // never reset: no device, no view
  EXPECT_EQ(interpret->LastCounts().drawn, 0);
  EXPECT_EQ(view.Pixel(100, 100), View::kBackground);
}

TEST(TileDrawing, AViewNeedingTooManyTilesDrawsNothingQuickly) {
  // A level of one-unit tiles, a hundred thousand a side, seen whole.
  TileSet set(QStringLiteral("png"), {});
  test::WriteFile(set.Dir() + QStringLiteral("MapTiles.xml"),
                  test::Description(QStringLiteral("x"), QStringLiteral("png"),
                                    {{QStringLiteral("T"), 0, 0, 1, 1, 0, 0, 100000, 100000}}));
  auto layer = ReadLayer(set.Dir());
  View view(1000, 1000, 0, 0, 100.0);
  const Drawn drawn = DrawLayer(view, layer.get());
  EXPECT_TRUE(drawn.counts.tooMany);
  EXPECT_EQ(drawn.counts.missing, 0);
}

// ---- break and re-entry -----------------------------------------------------------------

TEST(TileDrawing, ABreakStopsTheWalkBetweenTiles) {
  TileSet set(QStringLiteral("png"), {{QStringLiteral("P1"), kMinX, kMinY, 500, 500, 0, 0, 3, 1}});
  auto layer = ReadLayer(set.Dir());
  View view(1500, 500, kMinX, kMinY);
  auto interpret = Create<TGis_VelmoTilesLayerInterpret>();
  int pumped = 0;
  // Events run after each tile read from disk; the second of them is the
  // user's stop.
  test::PumpScope pump([&] {
    if (++pumped == 2) interpret->SetBreak(true);
  });
  interpret->Reset(view.device.get());
  interpret->SetInput(layer.get());
  interpret->DoIt();
  EXPECT_EQ(interpret->LastCounts().drawn, 2);
  EXPECT_TRUE(interpret->LastCounts().broken);
  EXPECT_EQ(view.Pixel(250, 250), TileColour(0, 0, 0));
  EXPECT_EQ(view.Pixel(750, 250), TileColour(0, 1, 0));
  EXPECT_EQ(view.Pixel(1250, 250), View::kBackground);
  EXPECT_FALSE(interpret->GetBusy());
  EXPECT_FALSE(interpret->GetBreakWork());
  // The next walk draws everything again.
  interpret->DoIt();
  EXPECT_EQ(interpret->LastCounts().drawn, 3);
}

TEST(TileDrawing, EventsBetweenTilesCannotStartASecondWalkOrPullTheLayerAway) {
  TileSet set(QStringLiteral("png"), {{QStringLiteral("P1"), kMinX, kMinY, 500, 500, 0, 0, 4, 1}});
  auto layer = ReadLayer(set.Dir());
  View view(2000, 500, kMinX, kMinY);
  auto interpret = Create<TGis_VelmoTilesLayerInterpret>();
  int pumped = 0;
  int nestedDrawn = -1;
  test::PumpScope pump([&] {
    ++pumped;
    if (pumped == 1) {
      // A redraw requested meanwhile: reset and walk again.
      interpret->Reset(view.device.get());
      EXPECT_TRUE(interpret->GetBusy());
      interpret->DoIt();
      nestedDrawn = interpret->LastCounts().drawn;
    } else if (pumped == 2) {
      // The project is closed meanwhile.
      layer.reset();
    }
  });
  interpret->Reset(view.device.get());
  interpret->SetInput(layer.get());
  interpret->DoIt();
  EXPECT_EQ(nestedDrawn, 1);  // the nested walk was ignored
  EXPECT_EQ(interpret->LastCounts().drawn, 2);
  EXPECT_EQ(pumped, 2);
  EXPECT_FALSE(interpret->GetBusy());
}

}  // namespace
}  // namespace velmo
