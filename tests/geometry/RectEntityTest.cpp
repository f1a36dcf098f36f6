/*
 * Exercises the rectangle types: a TRectangle that starts invalid and grows by points and
 * rectangles, a TRectEntity whose reference point stays put while alignment, width or position
 * change, inclusive region tests, a parent rectangle built from its children, and a TText that
 * takes font flags and keeps its anchor. It also checks copies made by CreateEnvelope and
 * CreateDuplicate, and that a TSelectedElement lets go of a target once that target is destroyed.
 */
#include "geometry/RectEntity.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// A stand-sized rectangle in negated S-JTSK metres.
constexpr TDoubleRect kStand{-650120.0, -1150340.0, -650020.0, -1150290.0};

TEST(Rectangle, EmptyPointAndUpdates) {
  auto r = Create<TRectangle>();
  EXPECT_FALSE(r->IsValid());
  // The first point makes an invalid rectangle valid with zero size at that point.
  r->UpdateByXY(5, 7);
  EXPECT_TRUE(r->IsValid());
  EXPECT_EQ(r->GetDoubleRect(), (TDoubleRect{5, 7, 5, 7}));

  auto empty = Create<TRectangle>();
  // Merging an empty rectangle changes nothing.
  r->UpdateByRectangle(empty.get());
  EXPECT_EQ(r->GetDoubleRect(), (TDoubleRect{5, 7, 5, 7}));
  r->UpdateByDoubleRect({-1, 9, 2, 10});
  // Union of {5,7,5,7} with {-1,9,2,10}: MinX -1, MinY stays 7, MaxX stays 5, MaxY becomes 10.
  EXPECT_EQ(r->GetDoubleRect(), (TDoubleRect{-1, 7, 5, 10}));

  auto point = Create<TRectEntity>();
  point->GetRect()->UpdateByXY(5, 7);
  // A point entity reports 1e-5 for width and height instead of zero, while its max length is 0.
  EXPECT_EQ(point->GetWidth(), 1e-5);
  EXPECT_EQ(point->GetHeight(), 1e-5);
  EXPECT_EQ(point->GetMaxLength(), 0.0);
}

TEST(Rectangle, GrowMoveSortOverlap) {
  auto r = Create<TRectangle>(TDoubleRect{0, 0, 10, 4});
  r->Grow(-20, 0);
  // Shrinking by 20 on a 10-wide rectangle does not invert it: both X bounds end at 10.
  EXPECT_EQ(r->GetDoubleRect(), (TDoubleRect{10, 0, 10, 4}));
  r->SetDoubleRect({0, 0, 10, 4});
  r->GrowbyKoef(2);
  // With factor 2, each side of the 10 x 4 rectangle moves out by a quarter of that extent, 2.5
  // and 1.
  EXPECT_EQ(r->GetDoubleRect(), (TDoubleRect{-2.5, -1, 12.5, 5}));
  r->SetDoubleRect({10, 8, 0, 2});
  r->Sort();
  EXPECT_EQ(r->GetDoubleRect(), (TDoubleRect{0, 2, 10, 8}));
  // Here every side reaches 10 further out: {0,2,10,8} becomes {-10,-8,20,18}.
  EXPECT_EQ(r->AsDoubleRect(), (TDoubleRect{-10, -8, 20, 18}));
  auto touching = Create<TRectangle>(TDoubleRect{10, 8, 20, 9});
  auto apart = Create<TRectangle>(TDoubleRect{10.5, 8, 20, 9});
  // Sharing only the corner (10,8) counts as overlap, while a 0.5 gap does not.
  EXPECT_TRUE(r->IsOverlap(touching.get()));
  EXPECT_FALSE(r->IsOverlap(apart.get()));
  EXPECT_EQ(r->GetCenter(), (TDoubleCoord{5, 5}));
}

TEST(RectEntity, ReferencePointKeepsItsPlace) {
  auto e = Create<TRectEntity>();
  e->SetByDoubleRect(kStand);
  EXPECT_EQ(e->GetRefX(), kStand.MinX);
  EXPECT_EQ(e->GetHorizAllign(), QStringLiteral("LEFT"));

  // "right" moves the rectangle left by its width around the reference point.
  e->SetPropertyStringByName(QStringLiteral("HorizAllign"), QStringLiteral("right"));
  // The lower-case value is accepted and read back as "RIGHT". The old MinX becomes MaxX, and MinX
  // moves by the width of 100 (-650020 minus -650120).
  EXPECT_EQ(e->GetRelRefX(), 1.0);
  EXPECT_EQ(e->GetRefX(), kStand.MinX);
  EXPECT_EQ(e->MaxX(), kStand.MinX);
  EXPECT_EQ(e->MinX(), kStand.MinX - 100.0);
  EXPECT_EQ(e->GetHorizAllign(), QStringLiteral("RIGHT"));
  // An unknown alignment word leaves the relative value as it was.
  e->SetHorizAllign(QStringLiteral("sideways"));
  EXPECT_EQ(e->GetRelRefX(), 1.0);

  // Width changes keep the absolute reference point; the relative one moves.
  e->SetWidth(50);
  EXPECT_EQ(e->GetRefX(), kStand.MinX);
  // MaxX is already at the reference point, so MinX stays 100 below it and the width of 50 gives
  // 100 / 50 = 2.
  EXPECT_EQ(e->GetRelRefX(), 2.0);

  // X moves the rectangle so the reference point lands on the value.
  e->SetPropertyFloatByName(QStringLiteral("X"), -640000.0);
  EXPECT_EQ(e->GetRefX(), -640000.0);
  EXPECT_EQ(e->GetPropertyFloatByName(QStringLiteral("AbsRefX")), -640000.0);
  // AbsRef changes the relative value without moving.
  const double minX = e->MinX();
  // The offset of 25 on a width of 50 gives a relative value of 0.5.
  e->SetAbsRefX(minX + 25);
  EXPECT_EQ(e->MinX(), minX);
  EXPECT_DOUBLE_EQ(e->GetRelRefX(), 0.5);

  // On an invalid rectangle X sets both bounds.
  auto fresh = Create<TRectEntity>();
  // A fresh entity has no valid rectangle, so both Y bounds take the value.
  fresh->SetRefY(-1150000.0);
  EXPECT_EQ(fresh->MinY(), -1150000.0);
  EXPECT_EQ(fresh->MaxY(), -1150000.0);
}

TEST(RectEntity, RefPositionGrid) {
  auto e = Create<TRectEntity>();
  e->SetByDoubleRect(kStand);
  for (int code = 1; code <= 9; ++code) {
    e->SetRefPosition(code);
    EXPECT_EQ(e->GetRefPosition(), code);
  }
  // Code 9 puts the reference point at relative (1,1), reported as top alignment.
  e->SetRefPosition(9);
  EXPECT_EQ(e->GetRelRefX(), 1.0);
  EXPECT_EQ(e->GetRelRefY(), 1.0);
  EXPECT_EQ(e->GetVertAllign(), QStringLiteral("TOP"));
  // Codes 0 and 12 lie outside 1 to 9 and are ignored, so the code stays 9.
  e->SetRefPosition(0);
  e->SetRefPosition(12);
  EXPECT_EQ(e->GetRefPosition(), 9);
  // 0.25 is not on the grid, so the code becomes 0 and the alignment "OTHER".
  e->SetRelRefX(0.25);
  EXPECT_EQ(e->GetRefPosition(), 0);
  EXPECT_EQ(e->GetHorizAllign(), QStringLiteral("OTHER"));
  // The stand is 50 high, so an offset of 25 above MinY is relative 0.5.
  e->SetDeltaRefY(25);
  EXPECT_DOUBLE_EQ(e->GetRelRefY(), 0.5);
}

TEST(RectEntity, RegionTestsAreInclusive) {
  auto e = Create<TRectEntity>();
  e->SetByDoubleRect({0, 0, 10, 10});
  // inside: the entity lies in the region; contains: the region lies in the entity; over: the two
  // touch or overlap.
  struct Case {
    TDoubleRect region;
    bool inside, contains, over;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, true, true, true},      {{-1, -1, 11, 11}, true, false, true},
      {{2, 2, 3, 3}, false, true, true},       {{10, 10, 20, 20}, false, false, true},
      {{10.1, 0, 20, 5}, false, false, false},
  };
  for (const Case& c : cases) {
    const auto& r = c.region;
    EXPECT_EQ(e->IsInsideRegion(r.MinX, r.MinY, r.MaxX, r.MaxY), c.inside);
    EXPECT_EQ(e->RegionIsInside(r.MinX, r.MinY, r.MaxX, r.MaxY), c.contains);
    EXPECT_EQ(e->IsOverRegionEx(r.MinX, r.MinY, r.MaxX, r.MaxY), c.over);
  }
  // Edges count as inside, and the hit test accepts a corner.
  EXPECT_TRUE(e->PointIsInside(10, 0));
  EXPECT_TRUE(e->IsHitByXY(10, 10, 100));
  EXPECT_FALSE(e->IsHit(nullptr, 1));
  // Sharing only an edge gives an empty rectangle, while a real overlap is clipped to both.
  EXPECT_EQ(e->InterSectByRect({10, 0, 20, 10}), TDoubleRect{});
  EXPECT_EQ(e->InterSectByRect({5, -5, 20, 5}), (TDoubleRect{5, 0, 10, 5}));
}

TEST(RectEntity, UpdateCollectsChildren) {
  auto e = Create<TRectEntity>();
  e->AddAndUpdateRect(Create<T2DCoordinate>(-650000.0, -1150000.0));
  auto* child = Create<TRectEntity>().release();
  child->SetByDoubleRect(kStand);
  e->AddAndUpdateRect(child);
  e->AddAndUpdateRect(Create<TRectEntity>());  // an empty child adds nothing
  // MinX and MinY come from the stand. The coordinate child's -650000 and -1150000 lie above the
  // stand's maxima, so they supply MaxX and MaxY.
  EXPECT_EQ(e->GetDoubleRect(), (TDoubleRect{kStand.MinX, kStand.MinY, -650000.0, -1150000.0}));
  // Clearing the flag invalidates the rectangle, and setting it again by name makes it valid once
  // more.
  e->SetUpdateNoReset(false);
  EXPECT_FALSE(e->IsValid());
  e->SetPropertyBooleanByName(QStringLiteral("UpdateNoReset"), true);
  EXPECT_TRUE(e->IsValid());
  e->SetPropertyFloatByName(QStringLiteral("DeltaY"), 10);
  // DeltaY shifts the bounds by 10: MaxY goes from -1150000 to -1149990.
  EXPECT_EQ(e->MaxY(), -1149990.0);
}

TEST(RectEntity, TextTakesFamilyAndStyleFromAFont) {
  auto text = Create<TText>();
  // Sets read and write as the number of their bits: italic 2, underline 4.
  text->SetPropertyStringByName(QStringLiteral("FontStyle"), QStringLiteral("6"));
  // The font's first flag sets bit 1 and its second clears italic 2, so 6 becomes 1 + 4 = 5.
  text->SetFont(platform::Font{QStringLiteral("Liberation Serif"), 12.0F, true, false});
  EXPECT_EQ(text->GetPropertyStringByName(QStringLiteral("FontName")), "Liberation Serif");
  // Underline is not the font's to say; italic is.
  EXPECT_EQ(text->GetPropertyStringByName(QStringLiteral("FontStyle")), "5");
}

TEST(RectEntity, TextKeepsHeightAndEnvelopesCopy) {
  auto text = Create<TText>();
  text->SetByDoubleRect({0, 0, 40, 10});
  // Left-top: the anchor stays where it was and the text now hangs below it.
  text->SetRefPosition(3);
  EXPECT_EQ(text->GetRefY(), 0.0);
  EXPECT_EQ(text->MaxY(), 0.0);
  text->FText = QStringLiteral("Porost 12a");
  text->Update();
  EXPECT_EQ(text->GetRefY(), 0.0);
  // The text now spans -10 to 0. Height 4 keeps MinY at -10, so the anchor at 0 is 10 / 4 = 2.5
  // heights above MinY.
  text->SetHeight(4);
  EXPECT_EQ(text->GetRefY(), 0.0);
  EXPECT_EQ(text->MaxY() - text->MinY(), 4.0);
  EXPECT_EQ(text->GetRelRefY(), 2.5);  // the rectangle stays, the anchor keeps its place

  // The envelope is a TText copy carrying the same text and the new height.
  Owned<TElement> envelope(text->CreateEnvelope());
  auto* copy = dynamic_cast<TText*>(envelope.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->FText, text->FText);
  EXPECT_EQ(copy->GetDoubleRect().MaxY - copy->GetDoubleRect().MinY, 4.0);

  static_assert(sizeof(T2DCoordinate) <= 40, "a vertex: two doubles and the element's 24 bytes");
  auto coordinate = Create<T3DCoordinate>(-1, -2, 3);
  coordinate->SetCS(7);
  WeakRef<TElement> weak(coordinate.get());  // shares the word with the tag
  EXPECT_EQ(coordinate->GetCS(), 7);
  EXPECT_EQ(coordinate->GetPropertyIntByName(QStringLiteral("CS")), 7);
  // The duplicate keeps Z and CS. Its region is the bare X,Y point, without Z.
  Owned<TElement> dup(coordinate->CreateDuplicate());
  auto* c = dynamic_cast<T3DCoordinate*>(dup.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->FZ, 3.0);
  EXPECT_EQ(c->GetCS(), 7);
  EXPECT_EQ(c->GetRegion(), (TDoubleRect{-1, -2, -1, -2}));
}

TEST(RectEntity, SelectedElementForgetsFreedSelection) {
  auto sel = Create<TSelectedElement>();
  auto* target = Create<TRectEntity>(QStringLiteral("JPRL 12a")).release();
  sel->SetSel(target);
  EXPECT_EQ(sel->GetPropertyStringByName(QStringLiteral("SelectName")), QStringLiteral("JPRL 12a"));
  // Destroying the target clears both the selection and its name.
  DestroyElement(target);
  EXPECT_EQ(sel->Sel(), nullptr);
  EXPECT_EQ(sel->GetSelectName(), QString());
}

}  // namespace
}  // namespace velmo
