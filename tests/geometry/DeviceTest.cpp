// The drawing device, its polygon clipper and the colour palette: the pixel
// cases through the recording canvas, the clipper against GEOS on random
// polygons, and one small scene painted by QPainter offscreen.

#include "geometry/CoordinateSystems.h"
#include "geometry/Device.h"
#include "geometry/Palette.h"

#include "platform/QPainterCanvas.h"
#include "platform/RecordingCanvas.h"

#include "GeosOracle.h"
#include "PolygonGenerators.h"
#include "ShapeTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace velmo::test {
namespace {

using platform::RecordingCanvas;
using Kind = RecordingCanvas::Kind;

// ---- palette ---------------------------------------------------------------------------

TEST(Palette, ColourNumbers) {
  // The system palette's entries (the table while no world holds one).
  EXPECT_EQ(DejBarvicku(2), 0xFF008000u);
  // Numbers 0 to 15 index the system table; 16 and 12345 fall outside it and give 0, which is
  // transparent.
  EXPECT_EQ(DejBarvicku(13), 0xFF000000u);
  EXPECT_EQ(DejBarvicku(6), 0xFF404080u);  // opaque: drawable
  EXPECT_EQ(DejBarvicku(16), 0u);
  EXPECT_EQ(DejBarvicku(12345), 0u);
  // 15-bit colours: TopolWtoWinColor keeps 0x00BBGGRR, DejBarvicku gives
  // opaque ARGB with red and blue in their places.
  struct Case {
    int32_t n;
    uint32_t bgr;
    uint32_t argb;
  };
  // The v in each note is n negated in 16 bits, read as 5-bit fields: blue in bits 0–4, green in
  // bits 5–9, red in bits 10–14. For example, 0xFFE0 gives v = 0x0020, which is green field 1, so
  // green 8. A full field of 31 gives 255, not 248.
  for (const Case& c : {Case{-1, 0x00080000, 0xFF000008},      // v = 1: blue 8
                        Case{0x8400, 0x000000FF, 0xFFFF0000},  // v = 0x7C00: red 248 -> 255
                        Case{0x8001, 0x00FFFFFF, 0xFFFFFFFF},  // v = 0x7FFF: white
                        Case{0xFC00, 0x00000008, 0xFF080000},  // v = 0x0400: red 8
                        Case{0xFFE0, 0x00000800, 0xFF000800}}) {
    EXPECT_EQ(TopolWtoWinColor(c.n), c.bgr) << c.n;
    EXPECT_EQ(DejBarvicku(c.n), c.argb) << c.n;
  }
  // A small positive number is not taken as a 15-bit colour here, and the result is opaque black.
  EXPECT_EQ(TopolWtoWinColor(5), 0xFF000000u);
}

TEST(Palette, WorldHoldsTheGlobalPalette) {
  {
    auto world = Create<TWCSWorld>();
    TColorPalette* palette = world->GetColorPalette();
    ASSERT_NE(palette, nullptr);
    // Creating a world makes its palette the one DejBarvicku reads, so PutColor on it shows at
    // once.
    EXPECT_EQ(SystemColorPalette(), palette);
    ASSERT_EQ(palette->Count(), kSystemPaletteSize);
    EXPECT_EQ(palette->Get(15)->GetName(), QStringLiteral("Color 15"));
    EXPECT_EQ(palette->GetColor(1), 0xFF000080u);
    palette->PutColor(2, 0xFF123456);
    EXPECT_EQ(DejBarvicku(2), 0xFF123456u);
    // A second world replaces the global palette; the first world's goes.
    auto second = Create<TWCSWorld>();
    // The second world's fresh palette answers with the table's defaults again.
    EXPECT_EQ(world->GetColorPalette(), nullptr);
    EXPECT_EQ(DejBarvicku(2), 0xFF008000u);
  }
  // With every world gone the table answers again.
  EXPECT_EQ(SystemColorPalette(), nullptr);
  EXPECT_EQ(DejBarvicku(2), 0xFF008000u);
}

TEST(Palette, EntriesFromTextAndNumbers) {
  auto palette = Create<TColorPalette>();
  // Parts are R, G and B; the colour holds them as 0x00RRGGBB with no alpha: 10, 20, 30 give
  // 0x0A141E.
  palette->SetPropertyStringByName(QStringLiteral("NextRGBColor"),
                                   QStringLiteral("10,20,30,Forest"));
  // A missing blue counts as 0, and a missing name gives "Color" without an index.
  palette->NextRGBColor(QStringLiteral("10,20"));
  // 300 is held to 255, while -4 and "x" both give 0. Everything after the third comma, commas
  // included, is the name.
  palette->NextRGBColor(QStringLiteral("300, -4, x,Les, mladý"));
  // An entry added from a number is named "Color " plus its index, here 3.
  palette->SetPropertyLongIntByName(QStringLiteral("NextColor"), 0x00ABCDEF);
  ASSERT_EQ(palette->Count(), 4);
  EXPECT_EQ(palette->Get(0)->GetName(), QStringLiteral("Forest"));
  EXPECT_EQ(palette->GetColor(0), 0x000A141Eu);
  EXPECT_EQ(palette->Get(1)->GetName(), QStringLiteral("Color"));
  EXPECT_EQ(palette->GetColor(1), 0x000A1400u);
  // Parts beyond a byte are held to it; the rest of the text is the name.
  EXPECT_EQ(palette->GetColor(2), 0x00FF0000u);
  EXPECT_EQ(palette->Get(2)->GetName(), QStringLiteral("Les, mladý"));
  EXPECT_EQ(palette->Get(3)->GetName(), QStringLiteral("Color 3"));
  EXPECT_EQ(palette->GetColor(3), 0x00ABCDEFu);
  // Indexes past the end or below zero read as 0.
  EXPECT_EQ(palette->GetColor(4), 0u);
  EXPECT_EQ(palette->GetColor(-1), 0u);
  palette->PutColor(9, 1);  // ignored

  auto* entry = dynamic_cast<TRGB_Color*>(palette->Get(0));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetPropertyLongIntByName(QStringLiteral("G")), 20);
  entry->SetPropertyLongIntByName(QStringLiteral("R"), 0xFF);
  entry->SetB(0x01);
  // R was set to 0xFF, G stays 20 (0x14), and B is now 1, giving 0x00FF1401.
  EXPECT_EQ(entry->Color(), 0x00FF1401u);
  entry->SetPropertyStringByName(QStringLiteral("Comment"), QStringLiteral("smrk"));
  EXPECT_EQ(entry->FComment, QStringLiteral("smrk"));
}

// ---- polygon clipper -----------------------------------------------------------------

double RingArea(std::span<const TPagePoint> ring) {
  // Shoelace sum in doubles, so products of 32-bit coordinates cannot overflow; the absolute value
  // accepts either winding. For example, the square (0,0),(2,0),(2,2),(0,2) sums to 8, which gives
  // area 4.
  double sum = 0.0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const TPagePoint& a = ring[i];
    const TPagePoint& b = ring[(i + 1) % ring.size()];
    sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return std::abs(sum) / 2.0;
}

TEST(PolygonClipper, BordersAndTheirPixels) {
  // Left, top, right and bottom: x from 10 to 110, y from 20 to 80.
  const TPageRect clip{10, 20, 110, 80};
  {  // Across the right border: up to the border itself.
    // The constructor already flags which borders the ring crosses; here only the right one.
    TOrezavacPloch c(clip, std::vector<TPagePoint>{{50, 30}, {150, 50}, {50, 70}});
    EXPECT_TRUE(c.NadMaxX);
    EXPECT_FALSE(c.PodMinX || c.PodMinY || c.NadMaxY);
    c.Orezavej();
    const auto r = c.DejKopiiPoleVelikostAPocet();
    int maxX = 0;
    for (const TPagePoint& p : r) maxX = std::max(maxX, p.x);
    EXPECT_EQ(maxX, 110);
    EXPECT_EQ(r.front(), r.back());  // closed
    // The edge from (50,30) to (150,50) meets x = 110 at y = 30 + 20·60/100 = 42. The edge back to
    // (50,70) meets it at y = 58.
    EXPECT_EQ(RingArea(r),
              RingArea(std::vector<TPagePoint>{{50, 30}, {110, 42}, {110, 58}, {50, 70}}));
  }
  {  // Across the bottom border: one pixel beyond it.
    TOrezavacPloch c(clip, std::vector<TPagePoint>{{20, 50}, {60, 150}, {100, 50}});
    c.Orezavej();
    int maxY = 0;
    for (const TPagePoint& p : c.Result()) maxY = std::max(maxY, p.y);
    // The bottom border at 80 is passed by one row, to 81.
    EXPECT_EQ(maxY, 81);
  }
  {  // Across the left and top borders: on them.
    TOrezavacPloch c(clip, std::vector<TPagePoint>{{-40, 0}, {60, 50}, {0, 60}});
    c.Orezavej();
    for (const TPagePoint& p : c.Result()) {
      EXPECT_GE(p.x, 10);
      EXPECT_GE(p.y, 20);
    }
  }
  {  // Inside: untouched. Outside: nothing. Empty: no room.
    const std::vector<TPagePoint> inside{{20, 30}, {40, 30}, {30, 40}};
    TOrezavacPloch in(clip, inside);
    in.Orezavej();
    // A ring that needs no clipping comes back exactly as given, with no closing point added.
    EXPECT_EQ(in.DejKopiiPoleVelikostAPocet(), inside);
    TOrezavacPloch out(clip, std::vector<TPagePoint>{{200, 30}, {240, 30}, {230, 40}});
    out.Orezavej();
    EXPECT_TRUE(out.Result().empty());
    TOrezavacPloch none(clip, std::vector<TPagePoint>{});
    // MaloMista is already set by the constructor for an empty ring.
    EXPECT_TRUE(none.MaloMista);
    none.Orezavej();
    EXPECT_TRUE(none.Result().empty());
  }
  {  // A ring around the whole rectangle becomes the rectangle, a row deeper.
    TOrezavacPloch box(
        clip, std::vector<TPagePoint>{{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}});
    box.Orezavej();
    // The result is 100 wide (10 to 110) and 61 tall (20 to 81), the extra bottom row included.
    EXPECT_EQ(RingArea(box.Result()), 100.0 * 61.0);
  }
  {  // Far coordinates do not overflow.
    // Extreme int32 values test that crossing arithmetic stays in range and results stay within x
    // 10 to 110.
    TOrezavacPloch c(clip, std::vector<TPagePoint>{
                               {-2147483647 - 1, 50}, {2147483647, 40}, {2147483647, 2147483647}});
    c.Orezavej();
    for (const TPagePoint& p : c.Result()) {
      EXPECT_GE(p.x, 10);
      EXPECT_LE(p.x, 110);
    }
  }
}

// The area of the clipped ring against GEOS's intersection of the same
// polygon with the clip box, on random polygons: the integer crossings and
// the extra bottom row may move the boundary by at most a pixel.
TEST(PolygonClipper, AgreesWithGeosWithinAPixelOfPerimeter) {
  GeosContext geos;
  const GEOSContextHandle_t ctx = geos.get();
  // A fixed seed makes the polygon set the same on every run.
  std::mt19937 rng(11);
  const TPageRect clip{100, 80, 400, 300};
  const std::vector<TDoubleCoord> box{{100, 80}, {400, 80}, {400, 300}, {100, 300}};
  const GeomPtr boxGeom = MakePolygon(ctx, box);
  std::uniform_int_distribution<int> cx(0, 500);
  std::uniform_int_distribution<int> cy(0, 400);
  int compared = 0;
  int clipped = 0;
  for (int k = 0; k < 600; ++k) {
    std::vector<Lattice> lattice = k % 3 == 2 ? Spread(ColumnPolygon(rng, 12, 8), 25)
                                              : StarPolygon(rng, 10 + k % 200, 5 + k % 40);
    if (lattice.size() < 3) continue;
    // Random offsets put polygons inside, across or outside the box 100..400 by 80..300.
    const int ox = cx(rng);
    const int oy = cy(rng);
    std::vector<TDoubleCoord> ring;
    std::vector<TPagePoint> pixels;
    for (const Lattice& p : lattice) {
      ring.push_back({static_cast<double>(p[0] + ox), static_cast<double>(p[1] + oy)});
      pixels.push_back({static_cast<int32_t>(p[0] + ox), static_cast<int32_t>(p[1] + oy)});
    }
    const GeomPtr polygon = MakePolygon(ctx, ring);
    // Only polygons GEOS calls valid are compared, since its intersection area is the reference.
    if (!IsValid(ctx, polygon.get())) continue;
    const GeomPtr cut(GEOSIntersection_r(ctx, polygon.get(), boxGeom.get()), GeomDeleter{ctx});
    ASSERT_NE(cut, nullptr);
    double theirs = 0.0;
    double perimeter = 0.0;
    GEOSArea_r(ctx, cut.get(), &theirs);
    GEOSLength_r(ctx, cut.get(), &perimeter);

    TOrezavacPloch c(clip, pixels);
    const bool needsClipping = c.PodMinX || c.PodMinY || c.NadMaxX || c.NadMaxY;
    c.Orezavej();
    const double ours = RingArea(c.Result());
    // Moving every point of the boundary by at most one pixel changes the area by at most its
    // perimeter.
    EXPECT_LE(std::abs(ours - theirs), perimeter + 1e-9)
        << "ours " << ours << ", GEOS " << theirs << ", ring " << DescribeRing(ring);
    // An untouched ring has integer vertices, so both shoelace areas are exact and must be equal.
    if (!needsClipping) {
      EXPECT_EQ(ours, theirs);
    }
    ++compared;
    clipped += needsClipping && theirs > 0.0 ? 1 : 0;
  }
  // These lower bounds fail the test if too few generated cases were usable or actually clipped.
  EXPECT_GT(compared, 300);
  EXPECT_GT(clipped, 100);
}

// ---- the device on a recording canvas ----------------------------------------------------

constexpr TDoubleCoord kCentre{-700000.0, -1100000.0};

// A 200 x 100 canvas with one metre per pixel; the centre at pixel (100, 50).
struct Drawing {
  RecordingCanvas canvas{200, 100};
  Owned<TCanvasDevice> device = Create<TCanvasDevice>();
  Drawing() {
    // Resolution 5333 gives MultX 1, that is one model metre per pixel, with the centre at pixel
    // (100, 50).
    device->GetProjection()->ChangeProjection(kCentre.X, kCentre.Y, 5333.0);
    device->SetCanvas(&canvas);
  }
  // The model point of a pixel.
  static TDoubleCoord M(double px, double py) {
    // Page y grows downward while model Y grows upward. For example, M(110, 40) is 10 east and 10
    // north of the centre.
    return {kCentre.X + px - 100.0, kCentre.Y - (py - 50.0)};
  }
  static std::vector<TDoubleCoord> Ring(std::initializer_list<std::pair<double, double>> pixels) {
    std::vector<TDoubleCoord> ring;
    for (const auto& [x, y] : pixels) ring.push_back(M(x, y));
    return ring;
  }
  T_Page& page() { return *device->GetPage(); }
};

platform::PixelPoint Max(const platform::Path& path) {
  // Starts at INT_MIN so the first point sets both maxima.
  platform::PixelPoint m{-2147483647 - 1, -2147483647 - 1};
  for (const platform::PixelPoint& p : path.points) {
    m.x = std::max(m.x, p.x);
    m.y = std::max(m.y, p.y);
  }
  return m;
}

TEST(Device, CanvasSetsThePageUp) {
  Drawing d;
  EXPECT_EQ(d.page().FRect, (TIntRect{0, 0, 200, 100}));
  EXPECT_EQ(d.page().FClipRegion.right, 200.0F);
  EXPECT_EQ(d.page().FResolution, (TDoubleCoord{5333.0, 5333.0}));
  EXPECT_DOUBLE_EQ(d.device->GetProjection()->MultX, 1.0);
  EXPECT_EQ(d.device->GetProjection()->GetPageX(kCentre.X), 100);
  // The real size is pixels divided by resolution: 200/5333 across.
  EXPECT_DOUBLE_EQ(d.device->GetRealWidth(), 200.0 / 5333.0);
  EXPECT_DOUBLE_EQ(d.device->GetRealHeight(), 100.0 / 5333.0);
  // Without page set-up the page stays as it was.
  RecordingCanvas other(640, 480);
  // With FNoPageSetup, SetCanvas leaves the page alone; only the "adjust" action takes the new
  // canvas's 640 width.
  d.device->FNoPageSetup = true;
  d.device->SetCanvas(&other);
  EXPECT_EQ(d.page().FRect.right, 200);
  d.device->DoAction(QStringLiteral("adjust"));
  EXPECT_EQ(d.page().FRect.right, 640);
}

TEST(Device, PolygonPixelCases) {
  Drawing d;
  d.device->FOpacity = 0.7F;
  // Every vertex on one pixel: fewer than three points remain.
  auto dot = NewShape<TAreaElement>(Drawing::Ring({{20.1, 20.2}, {20.3, 19.8}, {19.7, 20.0}}));
  d.device->Polygon(dot.get());
  EXPECT_TRUE(d.canvas.ops().empty());

  // Inside the page: the pixels as they are, repeated ones dropped.
  auto inside =
      NewShape<TAreaElement>(Drawing::Ring({{10, 10}, {10.2, 10.1}, {60, 10}, {60, 40}, {10, 40}}));
  d.device->Polygon(inside.get());
  ASSERT_EQ(d.canvas.opsOf(Kind::FillPath).size(), 1u);
  const RecordingCanvas::Op& fill = *d.canvas.opsOf(Kind::FillPath)[0];
  EXPECT_EQ(fill.path.points,
            (std::vector<platform::PixelPoint>{{10, 10}, {60, 10}, {60, 40}, {10, 40}}));
  EXPECT_FLOAT_EQ(fill.opacity, 0.7F);
  EXPECT_TRUE(d.canvas.filled(30, 20));
  EXPECT_FALSE(d.canvas.filled(70, 20));
  d.canvas.reset();

  // Across the right edge: filled up to the edge.
  auto right = NewShape<TAreaElement>(Drawing::Ring({{150, 10}, {260, 50}, {150, 90}}));
  d.device->Polygon(right.get());
  ASSERT_EQ(d.canvas.opsOf(Kind::FillPath).size(), 1u);
  EXPECT_EQ(Max(d.canvas.opsOf(Kind::FillPath)[0]->path).x, 200);
  EXPECT_TRUE(d.canvas.filled(199, 50));
  d.canvas.reset();

  // A stale rectangle that claims the shape is inside does not let the far
  // vertex past the clipper.
  right->GetRect()->SetDoubleRect(
      {Drawing::M(150, 0).X, Drawing::M(0, 90).Y, Drawing::M(160, 0).X, Drawing::M(0, 10).Y});
  d.device->Polygon(right.get());
  ASSERT_EQ(d.canvas.opsOf(Kind::FillPath).size(), 1u);
  EXPECT_EQ(Max(d.canvas.opsOf(Kind::FillPath)[0]->path).x, 200);
  d.canvas.reset();

  // Across the bottom edge: one pixel below it.
  auto bottom = NewShape<TAreaElement>(Drawing::Ring({{50, 60}, {100, 160}, {150, 60}}));
  d.device->Polygon(bottom.get());
  ASSERT_EQ(d.canvas.opsOf(Kind::FillPath).size(), 1u);
  // Like the clipper, the bottom edge goes one row past the page height of 100.
  EXPECT_EQ(Max(d.canvas.opsOf(Kind::FillPath)[0]->path).y, 101);
  EXPECT_TRUE(d.canvas.filled(100, 99));
  d.canvas.reset();

  // Wholly outside: nothing.
  auto outside = NewShape<TAreaElement>(Drawing::Ring({{250, 10}, {300, 10}, {300, 40}}));
  d.device->Polygon(outside.get());
  EXPECT_TRUE(d.canvas.ops().empty());

  // A vertex that is no number is left out; the rest is drawn.
  auto withNaN = NewShape<TAreaElement>(Drawing::Ring({{10, 10}, {60, 10}, {60, 40}, {10, 40}}));
  // A NaN vertex is inserted at index 2 among the four valid points; the drawn path keeps the
  // four.
  withNaN->InsertXY(2, std::nan(""), kCentre.Y);
  d.device->Polygon(withNaN.get());
  ASSERT_EQ(d.canvas.opsOf(Kind::FillPath).size(), 1u);
  EXPECT_EQ(d.canvas.opsOf(Kind::FillPath)[0]->path.points.size(), 4u);
}

TEST(Device, AreaWithHoleLeavesTheHoleEmptyEitherWay) {
  // The hole must stay empty whichever way it winds.
  for (const bool reversedHole : {false, true}) {
    SCOPED_TRACE(reversedHole);
    Drawing d;
    auto area = NewShape<TAreaElement>(Drawing::Ring({{20, 20}, {80, 20}, {80, 80}, {20, 80}}));
    std::vector<TDoubleCoord> hole = Drawing::Ring({{40, 40}, {60, 40}, {60, 60}, {40, 60}});
    if (reversedHole) hole = Reversed(hole);
    area->AddHole(NewShape<TAreaElement>(hole).release());
    d.device->PolyPolygon(area.get());
    const auto fills = d.canvas.opsOf(Kind::FillPath);
    ASSERT_EQ(fills.size(), 1u);
    // Outline and hole go into one path as two rings of 4 points.
    EXPECT_EQ(fills[0]->path.ringLengths, (std::vector<int32_t>{4, 4}));
    EXPECT_TRUE(d.canvas.filled(30, 30));
    EXPECT_TRUE(d.canvas.filled(70, 70));
    EXPECT_FALSE(d.canvas.filled(50, 50));
    EXPECT_FALSE(d.canvas.filled(90, 50));
  }
  // A hole that falls on one pixel is dropped; an empty outline draws
  // nothing; without holes PolyPolygon is Polygon.
  Drawing d;
  auto area = NewShape<TAreaElement>(Drawing::Ring({{20, 20}, {80, 20}, {80, 80}}));
  // This hole rounds to one pixel and is dropped, leaving only the outline's 3-point ring.
  area->AddHole(
      NewShape<TAreaElement>(Drawing::Ring({{50, 40}, {50.2, 40}, {50, 40.1}})).release());
  d.device->PolyPolygon(area.get());
  ASSERT_EQ(d.canvas.opsOf(Kind::FillPath).size(), 1u);
  EXPECT_EQ(d.canvas.opsOf(Kind::FillPath)[0]->path.ringLengths, (std::vector<int32_t>{3}));
  auto gone = NewShape<TAreaElement>(Drawing::Ring({{300, 20}, {380, 20}, {380, 80}}));
  gone->AddHole(NewShape<TAreaElement>(Drawing::Ring({{320, 40}, {340, 40}, {330, 60}})).release());
  // Lying wholly beyond x 200, the area adds no fill; the count stays at the earlier one.
  d.device->PolyPolygon(gone.get());
  EXPECT_EQ(d.canvas.opsOf(Kind::FillPath).size(), 1u);
}

TEST(Device, LinesMoveThePenWhetherDrawnOrNot) {
  Drawing d;
  d.device->FOpacity = 0.3F;
  const TDoubleCoord a = Drawing::M(10, 10);
  d.device->MoveTo(a.X, a.Y);
  // Both ends round to pixel (10,10), so no line is drawn.
  d.device->LineTo(a.X + 0.2, a.Y - 0.1);  // the same pixel
  EXPECT_TRUE(d.canvas.ops().empty());
  // Without clipping the line is drawn as it is, with opacity 1.
  const TDoubleCoord far = Drawing::M(250, 10);
  // With page clipping off, the line goes to (250,10) beyond the canvas, and at opacity 1 rather
  // than 0.3.
  d.device->LineTo(far.X, far.Y);
  ASSERT_EQ(d.canvas.opsOf(Kind::Line).size(), 1u);
  EXPECT_EQ(d.canvas.opsOf(Kind::Line)[0]->path.points[1], (platform::PixelPoint{250, 10}));
  EXPECT_FLOAT_EQ(d.canvas.opsOf(Kind::Line)[0]->opacity, 1.0F);
  d.canvas.reset();

  d.page().FClipping = true;
  d.device->MoveTo(a.X, a.Y);
  d.device->LineTo(far.X, far.Y);  // crossing: the visible part
  ASSERT_EQ(d.canvas.opsOf(Kind::Line).size(), 1u);
  for (const platform::PixelPoint& p : d.canvas.opsOf(Kind::Line)[0]->path.points) {
    EXPECT_LE(p.x, 200);
    EXPECT_EQ(p.y, 10);
  }
  // The pen position ox keeps the unclipped end, so the next LineTo starts from the true point.
  EXPECT_EQ(d.device->ox, 250);
  const TDoubleCoord farther = Drawing::M(300, 20);
  d.device->LineTo(farther.X, farther.Y);  // wholly outside: nothing
  EXPECT_EQ(d.canvas.opsOf(Kind::Line).size(), 1u);
  EXPECT_EQ(d.device->ox, 300);
  EXPECT_EQ(d.device->oy, 20);

  // The device-coordinate calls do use FOpacity.
  d.device->MoveToDevice(5, 5);
  d.device->LineToDevice(15, 5);
  EXPECT_FLOAT_EQ(d.canvas.opsOf(Kind::Line).back()->opacity, 0.3F);
  EXPECT_EQ(d.device->ox, 15);
}

TEST(Device, PolylinesAreStrokedAndClosedAlongTheBorderWhenClipped) {
  Drawing d;
  auto line = NewShape<TPolyLineElement>(Drawing::Ring({{10, 10}, {50, 10}, {50, 30}}));
  d.device->Polyline(line.get());
  ASSERT_EQ(d.canvas.opsOf(Kind::StrokePath).size(), 1u);
  EXPECT_EQ(d.canvas.opsOf(Kind::StrokePath)[0]->path.points.size(), 3u);
  d.canvas.reset();
  auto twoPoints = NewShape<TPolyLineElement>(Drawing::Ring({{10, 10}, {12, 10}}));
  d.device->Polyline(twoPoints.get());
  // Two points are enough for a stroke.
  EXPECT_EQ(d.canvas.opsOf(Kind::StrokePath).size(), 1u);
  d.canvas.reset();
  auto crossing =
      NewShape<TPolyLineElement>(Drawing::Ring({{150, 20}, {250, 20}, {250, 80}, {150, 80}}));
  d.device->Polyline(crossing.get());
  ASSERT_EQ(d.canvas.opsOf(Kind::StrokePath).size(), 1u);
  const platform::Path& path = d.canvas.opsOf(Kind::StrokePath)[0]->path;
  EXPECT_EQ(Max(path).x, 200);
  // A clipped polyline is closed along the border, so its path starts and ends at the same point.
  EXPECT_EQ(path.points.front(), path.points.back());
}

TEST(Device, RotationTurnsClockwiseAndBack) {
  Drawing d;
  TPageProjection& p = *d.device->GetProjection();
  p.SetAngle(std::numbers::pi / 2);
  EXPECT_EQ(p.FRotateCenter_X, kCentre.X);
  // East of the centre turns to south of it.
  const TDoubleCoord in = d.device->TransformIn(kCentre.X + 10.0, kCentre.Y);
  EXPECT_NEAR(in.X, kCentre.X, 1e-9);
  EXPECT_NEAR(in.Y, kCentre.Y - 10.0, 1e-9);
  const TDoubleCoord out = d.device->TransformOut(in.X, in.Y);
  EXPECT_NEAR(out.X, kCentre.X + 10.0, 1e-9);
  EXPECT_NEAR(out.Y, kCentre.Y, 1e-9);
  // Polygons and polylines are drawn rotated alike.
  auto area = NewShape<TAreaElement>(Drawing::Ring({{100, 50}, {130, 50}, {130, 40}}));
  d.device->Polygon(area.get());
  d.device->Polyline(area.get());
  // (130,50) is 30 east of the centre and turns to 30 south, pixel (100,80). (130,40) is 30 east
  // and 10 north, and turns to 30 south and 10 east, pixel (110,80).
  const std::vector<platform::PixelPoint> want{{100, 50}, {100, 80}, {110, 80}};
  ASSERT_EQ(d.canvas.opsOf(Kind::FillPath).size(), 1u);
  EXPECT_EQ(d.canvas.opsOf(Kind::FillPath)[0]->path.points, want);
  ASSERT_EQ(d.canvas.opsOf(Kind::StrokePath).size(), 1u);
  EXPECT_EQ(d.canvas.opsOf(Kind::StrokePath)[0]->path.points, want);
  // Lines too.
  d.device->MoveTo(kCentre.X, kCentre.Y);
  d.device->LineTo(kCentre.X + 20.0, kCentre.Y);
  // 20 east of the centre turns to 20 south, pixel (100,70).
  EXPECT_EQ(d.canvas.opsOf(Kind::Line).back()->path.points[1], (platform::PixelPoint{100, 70}));
  // The angle 0 changes nothing.
  p.SetAngle(0.0);
  EXPECT_EQ(d.device->TransformIn(1.5, 2.5), (TDoubleCoord{1.5, 2.5}));
}

TEST(Device, StateTextBitmapsAndActions) {
  Drawing d;
  d.device->SetPenWidth(0.4);
  // Widths below 1 are raised to 1.
  EXPECT_EQ(d.device->GetPen().thickness, 1.0F);
  d.device->SetPenWidth(3.0);
  EXPECT_EQ(d.canvas.stroke().thickness, 3.0F);
  // The text colour also sets the brush colour.
  d.device->SetTextColor(0xFF00FF00);
  EXPECT_EQ(d.device->GetBrush().color, 0xFF00FF00u);
  EXPECT_EQ(d.device->GetTextColor(), 0xFF00FF00u);

  EXPECT_EQ(d.device->TextWidth(QStringLiteral("abc")), 21);
  EXPECT_EQ(d.device->TextHeight(QStringLiteral("abc")), 1);
  // At one metre per pixel, the model width equals the 21-pixel width.
  EXPECT_DOUBLE_EQ(d.device->TextModelWidth(QStringLiteral("abc")), 21.0);
  EXPECT_DOUBLE_EQ(d.device->TextModelHeight(QStringLiteral("abc")), 12.0);

  // Clearing: the whole canvas, or the clip region when the page clips.
  d.page().SetColor(0xFFABCDEF);
  // Clear fills the canvas with the page colour.
  d.device->Clear();
  ASSERT_EQ(d.canvas.opsOf(Kind::Clear).size(), 1u);
  EXPECT_EQ(d.canvas.opsOf(Kind::Clear)[0]->color, 0xFFABCDEFu);
  d.page().FClipping = true;
  d.page().SetClipRegion({5, 6, 50, 60});
  // The action names "adjust", "Reset" and "CLEAR" differ in case and all take effect. With
  // clipping on, clearing covers only the clip region.
  d.device->DoAction(QStringLiteral("Reset"));
  ASSERT_EQ(d.canvas.opsOf(Kind::ClearRect).size(), 1u);
  EXPECT_EQ(d.canvas.opsOf(Kind::ClearRect)[0]->rect, (platform::PixelRect{5, 6, 50, 60}));
  d.device->DoAction(QStringLiteral("nothing"));
  d.device->BeginScene();
  d.device->EndScene();
  EXPECT_EQ(d.canvas.opsOf(Kind::BeginScene).size(), 1u);

  // Rectangles in model coordinates.
  const TDoubleCoord lo = Drawing::M(10, 30);
  const TDoubleCoord hi = Drawing::M(40, 20);
  d.device->FillRect({lo.X, lo.Y, hi.X, hi.Y});
  EXPECT_EQ(d.canvas.opsOf(Kind::FillRect).back()->rect, (platform::PixelRect{10, 20, 40, 30}));
  // The corners are given swapped, and the rectangle still comes out as {10,20,40,30}.
  d.device->Rectangle(hi.X, hi.Y, lo.X, lo.Y);
  EXPECT_EQ(d.canvas.opsOf(Kind::StrokeRect).back()->rect, (platform::PixelRect{10, 20, 40, 30}));

  // Bitmaps laid edge to edge in the model meet edge to edge on the page.
  struct Tile final : platform::Bitmap {
    int width() const override { return 256; }
    int height() const override { return 256; }
  } tile;
  const TDoubleCoord corner = Drawing::M(10.3, 5.0);
  // 10.4 model metres is 10.4 pixels, starting at x 10.3. The edges are rounded so the second tile
  // starts exactly where the first ends, with no gap or overlap.
  d.device->StretchDraw(corner.X, corner.Y, 10.4, 10.4, tile);
  d.device->StretchDraw(corner.X + 10.4, corner.Y, 10.4, 10.4, tile);
  const auto bitmaps = d.canvas.opsOf(Kind::Bitmap);
  ASSERT_EQ(bitmaps.size(), 2u);
  EXPECT_EQ(bitmaps[0]->rect.right, bitmaps[1]->rect.left);
  // 5 + 10.4 lands on the whole pixel 15.
  EXPECT_EQ(bitmaps[0]->rect.bottom, 15.0F);
  EXPECT_EQ(bitmaps[0]->source, (platform::PixelRect{0, 0, 256, 256}));
  d.device->FOpacity = 0.5F;
  d.device->Draw(corner.X, corner.Y, tile);
  // Draw uses the bitmap's own 256-pixel size from the rounded corner (10,5), at opacity 1 despite
  // FOpacity 0.5.
  EXPECT_EQ(d.canvas.opsOf(Kind::Bitmap).back()->rect, (platform::PixelRect{10, 5, 266, 261}));
  EXPECT_EQ(d.canvas.opsOf(Kind::Bitmap).back()->opacity, 1.0F);
  d.device->StretchDrawDevice(1, 2, 3, 4, tile);
  // The arguments are x, y, width and height: 1 + 3 = 4 and 2 + 4 = 6. This call takes FOpacity.
  EXPECT_EQ(d.canvas.opsOf(Kind::Bitmap).back()->rect, (platform::PixelRect{1, 2, 4, 6}));
  EXPECT_EQ(d.canvas.opsOf(Kind::Bitmap).back()->opacity, 0.5F);

  // Given rings are filled with full opacity.
  const std::vector<TPagePoint> points{{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}, {30, 30}};
  const std::vector<int32_t> lengths{3, 3};
  d.device->Polygons(points, lengths);
  EXPECT_EQ(d.canvas.opsOf(Kind::FillPath).back()->path.ringLengths, lengths);
  EXPECT_EQ(d.canvas.opsOf(Kind::FillPath).back()->opacity, 1.0F);
}

TEST(Device, FailedActionsAreShownWithTheDeviceName) {
  // Clear throws here; DoAction must catch the exception and report it as a message.
  struct Failing final : TCanvasDevice {
    void Clear() override { throw std::runtime_error("canvas lost"); }
  };
  auto device = Create<Failing>();
  device->SetName(QStringLiteral("Mapa"));
  CapturedMessages messages;
  device->DoAction(QStringLiteral("CLEAR"));
  ASSERT_EQ(messages.texts().size(), 1u);
  // The message is the device name line, then CRLF, then the exception text.
  EXPECT_EQ(messages.texts()[0], QStringLiteral("Device \"Mapa\"\r\ncanvas lost"));
}

TEST(Device, BuffersForThePlacerAreHeldAndHugeShapesAreNotDrawn) {
  Drawing d;
  auto far = NewShape<TAreaElement>(
      {Drawing::M(10, 10), Drawing::M(1e6, 10), Drawing::M(10, -5e5), Drawing::M(10, -5e5 + 0.1)});
  std::vector<TPagePoint> buffer;
  d.device->FillBuffer(far.get(), buffer);
  // Page coordinates are held to ±32000. Both far-down points become (10, -32000); the repeat is
  // dropped, leaving three.
  EXPECT_EQ(buffer, (std::vector<TPagePoint>{{10, 10}, {32000, 10}, {10, -32000}}));

  auto huge = Create<TAreaElement>();
  // One vertex more than kMaxDrawnVertices: no drawing and an empty buffer.
  for (int i = 0; i <= kMaxDrawnVertices; ++i) {
    const TDoubleCoord p = Drawing::M(10 + (i % 50), 10 + (i / 50) % 50);
    huge->AddElement(Create<T2DCoordinate>(p.X, p.Y));
  }
  huge->RecalculateRect();
  d.device->Polygon(huge.get());
  d.device->Polyline(huge.get());
  EXPECT_TRUE(d.canvas.ops().empty());
  d.device->FillBuffer(huge.get(), buffer);
  EXPECT_TRUE(buffer.empty());
}

// ---- one scene painted by QPainter ------------------------------------------------------------

TEST(Device, QPainterSceneHasTheExpectedPixels) {
  platform::QPainterCanvas canvas(200, 100);
  // Without antialiasing, edges fall on whole pixels, so exact colours can be asserted.
  canvas.setAntialiasing(false);
  auto device = Create<TCanvasDevice>();
  device->GetProjection()->ChangeProjection(kCentre.X, kCentre.Y, 5333.0);
  device->SetCanvas(&canvas);
  device->GetPage()->SetColor(0xFFFFFFFF);
  // Clear paints the page's white.
  device->BeginScene();
  device->Clear();
  // An area with a hole in red, and a triangle over the right edge in half
  // transparent blue.
  auto area = NewShape<TAreaElement>(Drawing::Ring({{20, 20}, {80, 20}, {80, 80}, {20, 80}}));
  area->AddHole(
      NewShape<TAreaElement>(Drawing::Ring({{40, 40}, {60, 40}, {60, 60}, {40, 60}})).release());
  device->SetBrush({platform::BrushKind::Solid, 0xFFFF0000});
  device->PolyPolygon(area.get());
  auto triangle = NewShape<TAreaElement>(Drawing::Ring({{150, 10}, {260, 50}, {150, 90}}));
  device->SetBrush({platform::BrushKind::Solid, 0xFF0000FF});
  device->FOpacity = 0.5F;
  device->Polygon(triangle.get());
  // A black outline two pixels wide.
  device->SetPen({2.0F, 0xFF000000});
  device->FOpacity = 1.0F;
  auto line = NewShape<TPolyLineElement>(Drawing::Ring({{100, 5}, {100, 95}}));
  device->Polyline(line.get());
  device->EndScene();

  const QImage& image = canvas.image();
  ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(image.pixel(30, 30), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(70, 75), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(50, 50), 0xFFFFFFFFu);  // the hole
  EXPECT_EQ(image.pixel(10, 10), 0xFFFFFFFFu);
  // Half-transparent blue over white gives red and green near 127 and full blue.
  const QColor half = QColor::fromRgba(image.pixel(199, 50));
  EXPECT_NEAR(half.red(), 127, 2);
  EXPECT_NEAR(half.green(), 127, 2);
  EXPECT_EQ(half.blue(), 255);
  // Left of the triangle's x 150, so still white.
  EXPECT_EQ(image.pixel(140, 50), 0xFFFFFFFFu);
  // The two-pixel black line at x 100 covers the hole's white here.
  EXPECT_EQ(image.pixel(100, 50), 0xFF000000u);
  // The line ends at y 95, so row 99 stays white.
  EXPECT_EQ(image.pixel(100, 99), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace velmo::test
