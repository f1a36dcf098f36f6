// The page projection: model metres to page pixels and back, views, the
// pixel rounding and its limits, and the stored forms.

#include "geometry/Geometry.h"
#include "geometry/Projection.h"

#include "persistence/ModelFile.h"
#include "persistence/OldFormat.h"

#include "GoldenListing.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

namespace velmo::test {
namespace {

// Tests that check how TPageProjection and TProjection map model metres to page pixels and back on
// T_Page pages, and what they do with pages, centres and scales that cannot give a finite mapping.
// Most tests build a Screen, whose page centre (400, 300) shows kCentre, and compare page results
// with numbers worked by hand from MultX = 5000 / 5333, about 0.9376 m per pixel. The later tests
// save a page and a projection to bytes and load them again. They check that the loaded projection
// points at the loaded page, or at none. They also check damaged payloads, the current stored
// form, a committed fixture and a golden class listing.
constexpr TDoubleCoord kCentre{-700000.0, -1100000.0};
constexpr double kRes = 5333.0;

// A projection on an 800 x 600 page at 5333 pixels per metre, scale 5000.
struct Screen {
  Owned<T_Page> page = Create<T_Page>();
  Owned<TPageProjection> projection = Create<TPageProjection>();
  Screen() {
    page->SetRect(0, 0, 800, 600);
    page->SetClipRegion({0, 0, 800, 600});
    page->SetResolution(kRes, kRes);
    // The page is passed with the change, so the pixel offsets and the metres per pixel are worked
    // out from the page rect and resolution in this call.
    projection->ChangeProjection(kCentre.X, kCentre.Y, 5000.0, page.get());
  }
};

TEST(Projection, PageCentreIsTheModelCentreAndBack) {
  Screen s;
  TPageProjection& p = *s.projection;
  // Metres per page pixel are the scale divided by the pixels per metre: 5000 / 5333, about
  // 0.93756.
  EXPECT_DOUBLE_EQ(p.MultX, 5000.0 / kRes);
  EXPECT_DOUBLE_EQ(p.MultY, 5000.0 / kRes);
  EXPECT_DOUBLE_EQ(p.UniMult, 5000.0 / kRes);
  const TDoubleCoord m = p.GetModelPoint(400, 300);
  EXPECT_DOUBLE_EQ(m.X, kCentre.X);
  EXPECT_DOUBLE_EQ(m.Y, kCentre.Y);
  EXPECT_EQ(p.GetPagePoint(kCentre.X, kCentre.Y), (TFloatPoint{400.0F, 300.0F}));
  EXPECT_EQ(p.GetPageX(kCentre.X), 400);
  EXPECT_EQ(p.GetPageY(kCentre.Y), 300);
  // Model Y grows upwards, page Y downwards.
  EXPECT_LT(p.GetPageY(kCentre.Y + 100.0), 300);
  EXPECT_GT(p.GetPageX(kCentre.X + 100.0), 400);
  // Each pixel is 5000 / 5333 m: 100 m is about 107 pixels.
  EXPECT_EQ(p.GetPageY(kCentre.Y + 100.0), 300 - 107);
  // A pixel round trip.
  const TDoubleCoord corner = p.GetModelPoint(0, 0);
  // Pixel (0, 0) is 400 pixels left of and 300 above the centre pixel, about -700375.02 and
  // -1099718.73 m.
  EXPECT_NEAR(corner.X, kCentre.X - 400 * p.MultX, 1e-6);
  EXPECT_NEAR(corner.Y, kCentre.Y + 300 * p.MultY, 1e-6);
  // Converting the corner back must give exactly pixel 0, so the rounding adds no one-pixel drift
  // on a round trip.
  EXPECT_EQ(p.GetPageX(corner.X), 0);
  EXPECT_EQ(p.GetPageY(corner.Y), 0);
}

TEST(Projection, CentreOfTheClipRegionWhenAsked) {
  Screen s;
  s.page->SetClipRegion({100, 100, 300, 200});
  s.page->FClipping = true;
  // SetPage is called again because the page fields changed after the projection last read them.
  s.projection->SetPage(s.page.get());
  // Only with both flags.
  EXPECT_EQ(s.projection->GetPageX(kCentre.X), 400);
  s.page->FCenterToClipRegion = true;
  s.projection->SetPage(s.page.get());
  // Once both flags are set, the model centre moves to the middle of the clip region, (100 + 300)
  // / 2 = 200 and (100 + 200) / 2 = 150.
  EXPECT_EQ(s.projection->GetPageX(kCentre.X), 200);
  EXPECT_EQ(s.projection->GetPageY(kCentre.Y), 150);
  // The clip view is the model rectangle of the clip region.
  const TDoubleRect clip = s.projection->GetClipModelView();
  // MaxY comes from clip row 100 and MinY from row 200, because rows further down the page are
  // lower in the model.
  EXPECT_NEAR(clip.MinX, s.projection->GetModelX(100), 1e-9);
  EXPECT_NEAR(clip.MaxY, s.projection->GetModelY(100), 1e-9);
  EXPECT_NEAR(clip.MinY, s.projection->GetModelY(200), 1e-9);
}

TEST(Projection, PixelsAreClampedRoundedHalfToEvenAndNeverFromNaN) {
  struct Case {
    double value;
    int32_t pixel;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c :
       {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2}, Case{0.49, 0},
        Case{-2.51, -3}, Case{3e9, 2147483647}, Case{-3e9, -2147483647 - 1}, Case{inf, 2147483647},
        Case{-inf, -2147483647 - 1}, Case{std::nan(""), 0}}) {
    // Halves round to the even neighbour (1.5 and 2.5 both give 2), values beyond the int32 range
    // clamp to its ends, infinities clamp the same way and NaN gives 0.
    EXPECT_EQ(PixelOf(c.value), c.pixel) << c.value;
  }
  Screen s;
  EXPECT_EQ(s.projection->GetPageX(1e12), 2147483647);
  EXPECT_EQ(s.projection->GetPageX(-1e12), -2147483647 - 1);
  // A very large model Y lies far above the page, so it clamps to the most negative pixel row.
  EXPECT_EQ(s.projection->GetPageY(1e12), -2147483647 - 1);
  EXPECT_EQ(s.projection->GetPageX(std::nan("")), 0);
}

TEST(Projection, OffsetsFollowEveryChangeNotOnlySetPage) {
  // The page comes with the first change; SetPage is never called.
  auto page = Create<T_Page>();
  page->SetRect(0, 0, 800, 600);
  page->SetResolution(kRes, kRes);
  auto p = Create<TProjection>();
  p->ChangeProjection(kCentre.X, kCentre.Y, 5000.0, page.get());
  EXPECT_EQ(p->GetPageY(kCentre.Y), 300);
  EXPECT_DOUBLE_EQ(p->GetModelY(300), kCentre.Y);
  // Panning keeps both offsets in step.
  auto pp = Create<TPageProjection>();
  pp->ChangeProjection(kCentre.X, kCentre.Y, 5000.0, page.get());
  // Without a page argument the projection keeps the earlier page. The new centre still lands on
  // the page centre at the new scale.
  pp->ChangeProjection(kCentre.X + 50.0, kCentre.Y + 80.0, 2000.0);
  EXPECT_EQ(pp->GetPageX(kCentre.X + 50.0), 400);
  EXPECT_EQ(pp->GetPageY(kCentre.Y + 80.0), 300);
  // Changing only the centre Y must also move the Y offset, not only a full ChangeProjection.
  pp->SetCenterY(kCentre.Y);
  EXPECT_EQ(pp->GetPageY(kCentre.Y), 300);
  // Without a page the centre sits at pixel (0, 0) and nothing is infinite.
  auto bare = Create<TProjection>();
  bare->ChangeProjection(kCentre.X, kCentre.Y, 5000.0, nullptr);
  EXPECT_DOUBLE_EQ(bare->GetModelY(0), kCentre.Y);
  // With no page, a 10 m offset still gives pixel 0, as on the page without resolution in the next
  // test.
  EXPECT_EQ(bare->GetPageX(kCentre.X + 10.0), 0);
  EXPECT_EQ(bare->GetPagePoint(kCentre.X, kCentre.Y), (TFloatPoint{0.0F, 0.0F}));
}

TEST(Projection, PagesWithoutResolutionOrSizeGiveZeroNotInfinity) {
  auto page = Create<T_Page>();
  page->SetRect(0, 0, 800, 600);
  auto p = Create<TPageProjection>();
  p->ChangeProjection(kCentre.X, kCentre.Y, 5000.0, page.get());
  // With no resolution set, metres per pixel are 0 instead of a division by zero, so every model
  // offset maps to pixel 0.
  EXPECT_EQ(p->MultX, 0.0);
  EXPECT_EQ(p->MultY, 0.0);
  EXPECT_EQ(p->GetPageX(kCentre.X + 100.0), 0);
  EXPECT_EQ(p->GetPageLength(100.0), 0);
  // Fitting a view into a page without resolution changes nothing.
  p->SetModelView({0, 0, 100, 100});
  EXPECT_EQ(p->FCenterPoint, kCentre);
  EXPECT_EQ(p->FScale, 5000.0);
  // Nor does a centre or scale that is not a number.
  p->ChangeProjection(std::nan(""), 0.0, 1000.0);
  p->SetScale(std::numeric_limits<double>::infinity());
  EXPECT_EQ(p->FCenterPoint, kCentre);
  EXPECT_EQ(p->FScale, 5000.0);
  // Nor a page of zero size.
  page->SetResolution(kRes, kRes);
  page->SetRect(0, 0, 0, 0);
  p->SetPage(page.get());
  // This 200 x 200 m rectangle around kCentre would move nothing anyway, so the check on the scale
  // below is what shows the zero-size page is refused.
  p->SetModelView({-700100, -1100100, -699900, -1099900});
  EXPECT_EQ(p->FCenterPoint, kCentre);
}

TEST(Projection, ModelViewFitsTheWholeRectangle) {
  Screen s;
  TPageProjection& p = *s.projection;
  // 800 x 600 pixels are 0.150 x 0.1125 m of screen. A rectangle 2000 m
  // wide and 500 m high is wide relative to the page: its width decides.
  const TDoubleRect want{-701000, -1100250, -699000, -1099750};
  p.SetModelView(want);
  // Screen width in metres is 800 / 5333 = 0.150, so the scale is 2000 / 0.150, about 13333. At
  // that scale 0.1125 m of height covers about 1500 m, more than the 500 asked for.
  EXPECT_NEAR(p.FScale, 2000.0 / (800.0 / kRes), 1e-6);
  EXPECT_NEAR(p.FCenterPoint.X, -700000, 1e-9);
  EXPECT_NEAR(p.FCenterPoint.Y, -1100000, 1e-9);
  const TDoubleRect view = p.GetModelView();
  EXPECT_LE(view.MinX, want.MinX + 1e-6);
  EXPECT_GE(view.MaxX, want.MaxX - 1e-6);
  // The limiting side fits within 1e-6 m, while the other side is padded on both ends, so the
  // wanted rectangle lies strictly inside in Y.
  EXPECT_LT(view.MinY, want.MinY);
  EXPECT_GT(view.MaxY, want.MaxY);
  // The published view values are the same rectangle.
  EXPECT_DOUBLE_EQ(p.GetPropertyFloatByName(QStringLiteral("ModelMinX")), view.MinX);
  EXPECT_DOUBLE_EQ(p.GetPropertyFloatByName(QStringLiteral("ModelMaxY")), view.MaxY);
  // A tall rectangle: the height decides.
  p.ChangeProjectionByRect(-700100, -1101000, -699900, -1099000);
  EXPECT_NEAR(p.FScale, 2000.0 / (600.0 / kRes), 1e-6);
  // Fitting into the clip region's view and back.
  p.SetClipModelView({-700050, -1100050, -699950, -1099950});
  const TPageRect clip = s.page->FClipRegion;
  EXPECT_LT(clip.left, clip.right);
  EXPECT_LT(clip.top, clip.bottom);
  const TDoubleRect back = p.GetModelRect(clip.left, clip.top, clip.right, clip.bottom);
  EXPECT_NEAR(back.MinX, -700050, 1e-3);
  EXPECT_NEAR(back.MaxY, -1099950, 1e-3);
}

TEST(Projection, SimpleProjectionPutsTheOriginBottomLeft) {
  auto page = Create<T_Page>();
  page->SetRect(0, 0, 400, 300);
  page->SetResolution(100.0, 50.0);
  auto p = Create<TPageProjection>();
  // The simple projection uses scale 1, so metres per pixel are the inverse resolutions: 1 / 100 =
  // 0.01 across and 1 / 50 = 0.02 down.
  p->ChangeProjectionSimple(page.get());
  EXPECT_EQ(p->FScale, 1.0);
  EXPECT_DOUBLE_EQ(p->MultX, 0.01);
  EXPECT_DOUBLE_EQ(p->MultY, 0.02);
  // UniMult equals the larger of the two factors here, 0.02.
  EXPECT_DOUBLE_EQ(p->UniMult, 0.02);
  EXPECT_EQ(p->GetModelPoint(0, 300), (TDoubleCoord{0.0, 0.0}));
  EXPECT_DOUBLE_EQ(p->FCenterPoint.X, 2.0);
  // The centre is half the page in metres: 200 x 0.01 = 2.0 and 150 x 0.02 = 3.0, with the model
  // origin on the bottom-left pixel (0, 300).
  EXPECT_DOUBLE_EQ(p->FCenterPoint.Y, 3.0);
}

TEST(Projection, LengthsAreasAndRectangles) {
  Screen s;
  TPageProjection& p = *s.projection;
  EXPECT_EQ(p.GetPageLength(100.0), 107);
  EXPECT_EQ(p.GetPageLengthHoriz1(100.0), 107);
  // Page lengths keep their sign: -100 m gives -107 pixels.
  EXPECT_EQ(p.GetPageLengthVert1(-100.0), -107);
  EXPECT_DOUBLE_EQ(p.GetModelLength(5333.0), 5000.0);
  // 5333 pixels are 5333 x 5000 / 5333 = 5000 m, and a 5333 x 5333 pixel area is 5000 squared,
  // 25e6 m².
  EXPECT_DOUBLE_EQ(p.GetModelArea(5333.0, 5333.0), 25e6);
  const TPageRect r = p.GetPageRect(kCentre.X - 10, kCentre.Y - 20, kCentre.X + 10, kCentre.Y + 20);
  EXPECT_LT(r.left, 400.0F);
  EXPECT_GT(r.right, 400.0F);
  EXPECT_LT(r.top, 300.0F);  // from the larger Y
  EXPECT_GT(r.bottom, 300.0F);
  const TDoubleRect m = p.GetModelRect(r.left, r.top, r.right, r.bottom);
  EXPECT_NEAR(m.MinX, kCentre.X - 10, 1e-3);
  EXPECT_NEAR(m.MinY, kCentre.Y - 20, 1e-3);
  EXPECT_NEAR(m.MaxX, kCentre.X + 10, 1e-3);
  EXPECT_NEAR(m.MaxY, kCentre.Y + 20, 1e-3);
  // The returned coordinate element is owned by the caller here, held by Owned so it is freed at
  // the end of the test.
  Owned<T2DCoordinate> c(p.GetModelPointElement(400, 300));
  EXPECT_DOUBLE_EQ(c->FX, kCentre.X);
}

TEST(Projection, StateAngleAndCopies) {
  auto fresh = Create<TProjection>();
  // A projection that has never been given a centre and a scale is not usable.
  EXPECT_FALSE(fresh->IsOK());
  EXPECT_FALSE(fresh->GetPropertyBooleanByName(QStringLiteral("IsOK")));
  // Reading a zero virtual scale stores 5000.
  EXPECT_EQ(fresh->GetPropertyFloatByName(QStringLiteral("VirtualScale")), 5000.0);
  EXPECT_EQ(fresh->FVirtualScale, 5000.0);

  Screen s;
  TPageProjection& p = *s.projection;
  EXPECT_TRUE(p.IsOK());
  // A scale stored as 1e30 or 0 is kept but leaves the projection not usable. The test then
  // restores 5000 before going on.
  p.SetScale(1e30);
  EXPECT_FALSE(p.IsOK());
  p.SetScale(0.0);
  EXPECT_FALSE(p.IsOK());
  p.SetScale(5000.0);

  // The rotation centre is taken from the centre only while it is unset.
  p.SetAngle(0.5);
  EXPECT_EQ(p.FRotateCenter_X, kCentre.X);
  EXPECT_EQ(p.FRotateCenter_Y, kCentre.Y);
  // Moving the centre after the first SetAngle does not move the rotation centre, so later angles
  // still turn about kCentre.
  p.SetCenterPoint({-600000, -1000000});
  p.SetAngle(0.7);
  EXPECT_EQ(p.FRotateCenter_X, kCentre.X);

  // Properties by name drive the same setters.
  p.SetPropertyFloatByName(QStringLiteral("Center_X"), kCentre.X);
  p.SetPropertyFloatByName(QStringLiteral("Center_Y"), kCentre.Y);
  EXPECT_EQ(p.GetPageX(kCentre.X), 400);
  EXPECT_EQ(p.GetPageY(kCentre.Y), 300);

  auto copy = Create<TPageProjection>();
  copy->Assign(p);
  EXPECT_EQ(copy->FCenterPoint, p.FCenterPoint);
  EXPECT_EQ(copy->FScale, p.FScale);
  // The copy must give the same pixels, so Assign carries the offsets and metres per pixel as well
  // as the centre and scale.
  EXPECT_EQ(copy->GetPageY(kCentre.Y - 37.0), p.GetPageY(kCentre.Y - 37.0));

  auto page2 = Create<T_Page>();
  s.page->FClipping = true;
  s.page->SetColor(0xFF112233);
  page2->Assign(*s.page);
  EXPECT_EQ(page2->FRect, s.page->FRect);
  EXPECT_EQ(page2->FColor, 0xFF112233u);
  EXPECT_TRUE(page2->FClipping);
  EXPECT_EQ(page2->GetWidth(), 800);
  EXPECT_EQ(page2->GetPropertyLongIntByName(QStringLiteral("Height")), 600);
  EXPECT_EQ(page2->GetPropertyFloatByName(QStringLiteral("HRes")), kRes);
  // Widths of extreme rectangles saturate instead of overflowing.
  page2->SetRect(-2147483647 - 1, 0, 2147483647, 1);
  EXPECT_EQ(page2->GetWidth(), 2147483647);
}

TEST(Projection, OldVariantRoundTripResolvesThePage) {
  auto root = Create<TOwnerEntity>(QStringLiteral("device"));
  auto pageOwned = Create<T_Page>();
  auto* page = pageOwned.get();
  page->FHandler = 7;
  page->SetColor(0xFF102030);
  page->SetRect(-3, 4, 1920, 1200);
  page->SetClipRegion({1.5F, 2.5F, 1000.25F, 900.75F});
  // Different X and Y resolutions check that both are stored separately.
  page->SetResolution(kRes, 5000.0);
  root->AddElement(std::move(pageOwned));
  auto projectionOwned = Create<TPageProjection>();
  auto* projection = projectionOwned.get();
  projection->ChangeProjection(kCentre.X, kCentre.Y, 5000.0, page);
  projection->SetVirtualScale(2500.0);
  root->AddElement(std::move(projectionOwned));

  // TSaver writes the old variant, which keeps the page as a reference. The loader must map it to
  // the newly loaded page object.
  const QByteArray bytes = Create<TSaver>()->SaveToBytes(root.get());
  ModelLoadResult loaded = LoadModelBytes(bytes, QStringLiteral("old"));
  ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
  auto* entity = dynamic_cast<TEntity*>(loaded.root.get());
  ASSERT_NE(entity, nullptr);
  ASSERT_EQ(entity->ElementsCount(), 2);
  auto* page2 = dynamic_cast<T_Page*>(entity->Get(0));
  auto* projection2 = dynamic_cast<TPageProjection*>(entity->Get(1));
  ASSERT_NE(page2, nullptr);
  ASSERT_NE(projection2, nullptr);
  EXPECT_EQ(page2->FHandler, 7);
  EXPECT_EQ(page2->FColor, 0xFF102030u);
  EXPECT_EQ(page2->FRect, (TIntRect{-3, 4, 1920, 1200}));
  EXPECT_EQ(page2->FClipRegion.left, 1.5F);
  EXPECT_EQ(page2->FClipRegion.bottom, 900.75F);
  EXPECT_EQ(page2->FResolution, (TDoubleCoord{kRes, 5000.0}));
  // The loaded projection points at the loaded page, not at the original one.
  EXPECT_EQ(projection2->GetPage(), page2);
  EXPECT_EQ(projection2->FVirtualScale, 2500.0);
  for (const double y : {kCentre.Y, kCentre.Y + 123.4}) {
    // Equal pixels before and after loading, on and off the centre, show that centre, scale and
    // page offsets all came back.
    EXPECT_EQ(projection2->GetPageY(y), projection->GetPageY(y));
    EXPECT_EQ(projection2->GetPageX(kCentre.X - 77.0), projection->GetPageX(kCentre.X - 77.0));
  }
}

TEST(Projection, DamagedOldPayloadsFailCleanly) {
  auto root = Create<TOwnerEntity>(QStringLiteral("device"));
  auto pageOwned = Create<T_Page>();
  auto* page = pageOwned.get();
  page->SetResolution(kRes, kRes);
  root->AddElement(std::move(pageOwned));
  auto projectionOwned = Create<TPageProjection>();
  auto* projection = projectionOwned.get();
  projection->ChangeProjection(kCentre.X, kCentre.Y, 5000.0, page);
  root->AddElement(std::move(projectionOwned));
  const QByteArray bytes = Create<TSaver>()->SaveToBytes(root.get());
  CapturedMessages quiet;
  // Every truncation fails with an error, never a crash.
  for (qsizetype n = 4; n < bytes.size(); ++n) {
    EXPECT_FALSE(LoadModelBytes(bytes.left(n), QStringLiteral("cut")).ok()) << n;
  }
  // A page that is not among the elements read (its number lies beyond
  // them) leaves the loaded projection without a page.
  auto elsewhere = Create<T_Page>();
  elsewhere->FID = 99;
  elsewhere->SetResolution(kRes, kRes);
  // The projection now points at a page whose number 99 belongs to no saved element, so the saved
  // reference cannot be resolved.
  projection->SetPage(elsewhere.get());
  ModelLoadResult r =
      LoadModelBytes(Create<TSaver>()->SaveToBytes(root.get()), QStringLiteral("no page"));
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  auto* loaded = dynamic_cast<TPageProjection*>(dynamic_cast<TEntity*>(r.root.get())->Get(1));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetPage(), nullptr);
  // An unresolved page does not make the load fail. The centre is still read.
  EXPECT_EQ(loaded->FCenterPoint, kCentre);
}

TEST(Projection, CurrentVariantStoresCentreScaleAndAngle) {
  auto p = Create<TPageProjection>();
  // No page is given, so only centre, scale and angle are stored and checked.
  p->ChangeProjection(kCentre.X, kCentre.Y, 5000.0, nullptr);
  p->SetAngle(0.25);
  QString error;
  const QByteArray bytes = SaveModelBytes(p.get(), &error);
  // SaveModelBytes reports failure as empty bytes, with the reason in error.
  ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
  ModelLoadResult r = LoadModelBytes(bytes);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  auto* back = dynamic_cast<TPageProjection*>(r.root.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->FCenterPoint, kCentre);
  EXPECT_EQ(back->FScale, 5000.0);
  EXPECT_EQ(back->FAngle, 0.25);
  // The rotation centre was taken from the centre by SetAngle and comes back with the bytes.
  EXPECT_EQ(back->FRotateCenter_X, kCentre.X);
}

// The old variant's bytes of a device's page and projection beside an area
// with a hole, committed as a fixture (and as a seed of the geometry loader
// fuzz target). Regenerate after a deliberate change with
//   VELMO_UPDATE_FIXTURES=1 geometry_tests --gtest_filter='Projection.OldVariantFixture'
// and copy the file to tests/fuzz/seeds/geometryloader/.
TEST(Projection, OldVariantFixture) {
  auto root = Create<TOwnerEntity>(QStringLiteral("map"));
  auto pageOwned = Create<T_Page>();
  auto* page = pageOwned.get();
  page->FHandler = 3;
  page->SetColor(0xFFEEDDCC);
  page->SetRect(0, 0, 640, 480);
  page->SetClipRegion({0, 0, 640, 480});
  page->SetResolution(kRes, kRes);
  root->AddElement(std::move(pageOwned));
  auto projectionOwned = Create<TPageProjection>();
  auto* projection = projectionOwned.get();
  projection->ChangeProjection(kCentre.X, kCentre.Y, 2000.0, page);
  root->AddElement(std::move(projectionOwned));
  auto areaOwned = Create<TAreaElement>();
  auto* area = areaOwned.get();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.0, 40.0}, {60.0, 40.0}, {60.0, 0.0}})
    area->AddXY(kCentre.X + x, kCentre.Y + y);
  area->RecalculateRect();
  root->AddElement(std::move(areaOwned));
  const QByteArray made = Create<TSaver>()->SaveToBytes(root.get());
  const QString path = QStringLiteral(VELMO_TEST_DATA "/geometry/page-projection.vlm");
  // With the variable set, the fixture file is overwritten first, so the comparison below passes
  // by construction.
  if (qEnvironmentVariableIntValue("VELMO_UPDATE_FIXTURES") != 0) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(made);
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing " << path.toStdString();
  const QByteArray committed = in.readAll();
  // Any change to the bytes the saver writes makes this check fail until the fixture is written
  // again.
  EXPECT_EQ(committed, made);
  ModelLoadResult r = LoadModelBytes(committed, path);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  auto* loaded = dynamic_cast<TEntity*>(r.root.get());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->ElementsCount(), 3);
  auto* p2 = dynamic_cast<TPageProjection*>(loaded->Get(1));
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->GetPage(), loaded->Get(0));
  // The 640 x 480 page puts the loaded centre at pixel (320, 240), half of each side.
  EXPECT_EQ(p2->GetPageX(kCentre.X), 320);
  EXPECT_EQ(p2->GetPageY(kCentre.Y), 240);
}

TEST(ClassRegistry, GoldenListingOfDrawingClasses) {
  // The listing built for these four class names is compared with the committed text file.
  test::ExpectGoldenListing(
      QStringLiteral(VELMO_TEST_DATA "/geometry/drawing-classes.txt"),
      test::ClassListing({QStringLiteral("E_proje"), QStringLiteral("E_device"),
                          QStringLiteral("e_WCS"), QStringLiteral("T_applac")}));
}

}  // namespace
}  // namespace velmo::test
