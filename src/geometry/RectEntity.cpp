/*
 * Gives an element a bounding rectangle created on first use and a reference point stored relative
 * to it. (0, 0) is the MinX/MinY corner, (1, 1) the MaxX/MaxY corner, and the absolute reference
 * is MinX + relative * width. The relative setters move the rectangle so the absolute point stays
 * put, while SetAbsRef* and SetWidth/SetHeight re-derive the relative values and leave the
 * rectangle in place. The reference maps to alignment words and to codes 1-9 on a 0/0.5/1 grid.
 * The rectangle can be rebuilt from child coordinates and rect entities, and envelope copies carry
 * the text and drawing style.
 */
#include "geometry/RectEntity.h"

#include "framework/ClassBuilder.h"

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {
// Index of a relative reference value among the grid values 0, 0.5 and 1.
int gridIndex(double v) {
  // These are exact comparisons. A value such as 0.4999 maps to -1, which callers report as OTHER
  // or as code 0.
  if (v == 0.0) return 0;
  if (v == 0.5) return 1;
  if (v == 1.0) return 2;
  return -1;
}
constexpr double kGridValues[3] = {0.0, 0.5, 1.0};
constexpr double kTinySize = 1e-20;
}  // namespace

// ---- TRectEntity -----------------------------------------------------------

void TRectEntity::BeforeDestruction() {
  // The rectangle and reference element are released before the base class tears the element down.
  FRect.reset();
  FRefPosition.reset();
  TOwnerEntity::BeforeDestruction();
}

TRectangle* TRectEntity::GetRect() {
  // Every accessor that goes through GetRect creates the rectangle on first use. BoundsIfAny and
  // RelRefIfAny read without creating anything.
  return FRect.getOrCreate();
}

TDoubleRect TRectEntity::BoundsIfAny() {
  if (const TRectangle* r = FRect.get()) return r->GetDoubleRect();
  // Without a rectangle the bounds are inverted: the minimum is kEmptyBound and the maximum is its
  // negation.
  return {kEmptyBound, kEmptyBound, -kEmptyBound, -kEmptyBound};
}

TDoubleCoord TRectEntity::RelRefIfAny() {
  if (const T2DCoordinate* c = FRefPosition.get()) return {c->FX, c->FY};
  return {0.0, 0.0};
}

bool TRectEntity::IsValid() {
  return IsValidBounds(BoundsIfAny());
}

void TRectEntity::SetRect(TRectangle* rect) {
  FRect.adopt(rect);
}

T2DCoordinate* TRectEntity::GetRefCoordinate() {
  // A new reference element starts at (0, 0), the MinX/MinY corner.
  return FRefPosition.getOrCreate(0.0, 0.0);
}

void TRectEntity::SetRefCoordinate(T2DCoordinate* c) {
  // Passing the current element or null does nothing, so re-setting the same element never moves
  // the rectangle.
  if (c == FRefPosition.get() || c == nullptr) return;
  const double oldX = GetRelRefX();
  const double oldY = GetRelRefY();
  FRefPosition.reset();
  const double x = c->FX;
  const double y = c->FY;
  // Adopt the element holding the old values, then apply the new ones, so
  // the rectangle shifts around the absolute reference point.
  c->FX = oldX;
  c->FY = oldY;
  FRefPosition.adopt(c);
  // Example: old relative (0, 0), c holding (1, 1), width 10. c is adopted as (0, 0), then
  // SetRelRefX(1) moves the rectangle by 0 - 10 = -10. The absolute reference stays where the old
  // MinX was, and it now marks MaxX.
  SetRelRefCoords(x, y);
}

void TRectEntity::SetMinX(double v) {
  GetRect()->SetMinX(v);
}
void TRectEntity::SetMinY(double v) {
  GetRect()->SetMinY(v);
}

double TRectEntity::GetWidth() {
  const double w = GetRect()->GetWidth();
  // A zero width reads as 1e-5, not 0.
  return w == 0.0 ? 1e-5 : w;
}

double TRectEntity::GetHeight() {
  const double h = GetRect()->GetHeight();
  return h == 0.0 ? 1e-5 : h;
}

void TRectEntity::SetWidth(double v) {
  // The absolute reference is saved before resizing and then re-expressed relative to the new
  // size. Example: MinX 10, width 4 and relative 0.5 give 12. If the new width of 8 keeps MinX,
  // the relative value becomes (12 - 10) / 8 = 0.25.
  const double abs = GetRefX();
  GetRect()->SetWidth(v);
  SetAbsRefX(abs);
}

void TRectEntity::SetHeight(double v) {
  const double abs = GetRefY();
  GetRect()->SetHeight(v);
  SetAbsRefY(abs);
}

double TRectEntity::GetCenterX() {
  return GetRect()->GetCenter().X;
}
double TRectEntity::GetCenterY() {
  return GetRect()->GetCenter().Y;
}

double TRectEntity::GetRefX() {
  // Example: relative 0.5, MinX 10 and width 4 give 12.
  return GetRelRefX() * GetRect()->GetWidth() + MinX();
}
double TRectEntity::GetRefY() {
  return GetRelRefY() * GetRect()->GetHeight() + MinY();
}

void TRectEntity::SetRefX(double v) {
  // A valid rectangle is moved so its reference lands on v. An invalid one is collapsed to zero
  // width at v.
  if (IsValid()) {
    Move(v - GetRefX(), 0);
  } else {
    GetRect()->SetMinX(v);
    GetRect()->SetMaxX(v);
  }
}

void TRectEntity::SetRefY(double v) {
  if (IsValid()) {
    Move(0, v - GetRefY());
  } else {
    GetRect()->SetMinY(v);
    GetRect()->SetMaxY(v);
  }
}

double TRectEntity::GetDeltaRefX() {
  return GetRelRefX() * GetRect()->GetWidth();
}
double TRectEntity::GetDeltaRefY() {
  return GetRelRefY() * GetRect()->GetHeight();
}

void TRectEntity::SetRelRefX(double v) {
  // An unchanged value returns early, so the reference element is neither created nor moved.
  if (v == GetRelRefX()) return;
  const double oldDelta = GetDeltaRefX();
  GetRefCoordinate()->FX = v;
  // The rectangle moves by the change of offset, so the absolute reference stays fixed. Example:
  // width 10 and relative 0 to 1 give oldDelta 0 and a new offset of 10, so the rectangle moves by
  // -10.
  Move(oldDelta - GetDeltaRefX(), 0);
}

void TRectEntity::SetRelRefY(double v) {
  if (v == GetRelRefY()) return;
  const double oldDelta = GetDeltaRefY();
  GetRefCoordinate()->FY = v;
  Move(0, oldDelta - GetDeltaRefY());
}

void TRectEntity::SetRelRefCoords(double x, double y) {
  // If both values are unchanged nothing happens. Otherwise each axis moves independently.
  if (x == GetRelRefX() && y == GetRelRefY()) return;
  SetRelRefX(x);
  SetRelRefY(y);
}

void TRectEntity::SetDeltaRefX(double v) {
  const double w = GetRect()->GetWidth();
  // A zero offset, or a width under 1e-20, gives relative 0 instead of a huge or non-finite ratio.
  // Example: width 4 and v = 1 give 0.25.
  SetRelRefX(v == 0.0 || w < kTinySize ? 0.0 : v / w);
}

void TRectEntity::SetDeltaRefY(double v) {
  const double h = GetRect()->GetHeight();
  SetRelRefY(v == 0.0 || h < kTinySize ? 0.0 : v / h);
}

void TRectEntity::SetAbsRefX(double v) {
  const double w = GetRect()->GetWidth();
  // Unlike SetRelRefX, this changes only the stored relative value and never moves the rectangle.
  GetRefCoordinate()->FX = w < kTinySize ? 0.0 : (v - MinX()) / w;
}

void TRectEntity::SetAbsRefY(double v) {
  const double h = GetRect()->GetHeight();
  GetRefCoordinate()->FY = h < kTinySize ? 0.0 : (v - MinY()) / h;
}

QString TRectEntity::GetHorizAllign() {
  // Horizontally, 0 is LEFT and 1 is RIGHT. Vertically, 0 is DOWN and 1 is TOP, because the
  // relative Y grows with MinY toward MaxY.
  switch (gridIndex(GetRelRefX())) {
    case 0:
      return QStringLiteral("LEFT");
    case 1:
      return QStringLiteral("CENTER");
    case 2:
      return QStringLiteral("RIGHT");
    default:
      return QStringLiteral("OTHER");
  }
}

QString TRectEntity::GetVertAllign() {
  switch (gridIndex(GetRelRefY())) {
    case 0:
      return QStringLiteral("DOWN");
    case 1:
      return QStringLiteral("CENTER");
    case 2:
      return QStringLiteral("TOP");
    default:
      return QStringLiteral("OTHER");
  }
}

void TRectEntity::SetHorizAllign(const QString& v) {
  // Matching ignores case. Unknown words, including OTHER, leave the reference unchanged.
  const QString word = v.toUpper();
  if (word == u"LEFT")
    SetRelRefX(0.0);
  else if (word == u"CENTER")
    SetRelRefX(0.5);
  else if (word == u"RIGHT")
    SetRelRefX(1.0);
}

void TRectEntity::SetVertAllign(const QString& v) {
  const QString word = v.toUpper();
  if (word == u"DOWN")
    SetRelRefY(0.0);
  else if (word == u"CENTER")
    SetRelRefY(0.5);
  else if (word == u"TOP")
    SetRelRefY(1.0);
}

int32_t TRectEntity::GetRefPosition() {
  const int ix = gridIndex(GetRelRefX());
  const int iy = gridIndex(GetRelRefY());
  if (ix < 0 || iy < 0) return 0;
  // The code is 3 * x-index + y-index + 1, so x picks the group of three and y the place within
  // it. For example, (0, 0) gives 1, (0, 1) gives 3, (0.5, 0.5) gives 5 and (1, 1) gives 9.
  return 3 * ix + iy + 1;
}

void TRectEntity::SetRefPosition(int code) {
  if (code < 1 || code > 9) return;
  // This is the inverse of GetRefPosition. Code 6 gives (6 - 1) / 3 = 1, i.e. 0.5, and (6 - 1) % 3
  // = 2, i.e. 1: centred horizontally and at the top. Codes outside 1..9, including 0, are
  // ignored.
  SetRelRefCoords(kGridValues[(code - 1) / 3], kGridValues[(code - 1) % 3]);
}

void TRectEntity::SetByDoubleRect(const TDoubleRect& r) {
  GetRect()->SetDoubleRect(r);
}

void TRectEntity::Move(double dx, double dy) {
  GetRect()->Move(dx, dy);
}

void TRectEntity::UpdateRect(TElement* e) {
  // Coordinates and other rect entities feed into the rectangle, and any other element is ignored.
  // The entity itself is skipped so it never updates from its own rectangle.
  if (auto* c = ClassCast<TCoordinate>(e)) {
    GetRect()->UpdateByCoordinate(c);
  } else if (auto* r = ClassCast<TRectEntity>(e)) {
    if (r != this) GetRect()->UpdateByRectangle(r->GetRect());
  }
}

void TRectEntity::AddAndUpdateRect(TElement* e) {
  // The rectangle is updated before the element is added.
  UpdateRect(e);
  AddElement(e);
}

void TRectEntity::Update() {
  // Adds the children on top of the current rectangle without resetting it. ResetAndUpdate starts
  // from an emptied rectangle instead.
  for (TElement* child : Elements()) UpdateRect(child);
}

void TRectEntity::ResetAndUpdate() {
  GetRect()->Reset();
  Update();
}

void TRectEntity::SetUpdateNoReset(bool update) {
  // True updates from the children without a reset. False only resets the rectangle.
  if (update) {
    Update();
  } else {
    GetRect()->Reset();
  }
}

bool TRectEntity::IsInsideRegion(double minX, double minY, double maxX, double maxY) {
  const TDoubleRect b = BoundsIfAny();
  // The comparisons are closed, so edges lying on the region's border count as inside.
  return b.MinX >= minX && b.MaxX <= maxX && b.MinY >= minY && b.MaxY <= maxY;
}

bool TRectEntity::RegionIsInside(double minX, double minY, double maxX, double maxY) {
  const TDoubleRect b = BoundsIfAny();
  return minX >= b.MinX && maxX <= b.MaxX && minY >= b.MinY && maxY <= b.MaxY;
}

bool TRectEntity::IsOverRegion(double minX, double minY, double maxX, double maxY) {
  const TDoubleRect b = BoundsIfAny();
  // Rectangles that only touch at an edge count as overlapping.
  return !(b.MinX > maxX || b.MaxX < minX || b.MinY > maxY || b.MaxY < minY);
}

bool TRectEntity::IsOverRegionEx(double minX, double minY, double maxX, double maxY) {
  return IsOverRegion(minX, minY, maxX, maxY);
}

bool TRectEntity::PointIsInside(double x, double y) {
  const TDoubleRect b = BoundsIfAny();
  return b.MinX <= x && x <= b.MaxX && b.MinY <= y && y <= b.MaxY;
}

bool TRectEntity::IsHit(const TCoordinate* c, double tolerance) {
  return c != nullptr && IsHitByXY(c->GetX(), c->GetY(), tolerance);
}

// The tolerance is not used: a hit is any point within the closed bounds.
bool TRectEntity::IsHitByXY(double x, double y, double) {
  return PointIsInside(x, y);
}

TDoubleRect TRectEntity::InterSectByRect(const TDoubleRect& r) {
  const TDoubleRect b = BoundsIfAny();
  TDoubleRect out{std::max(b.MinX, r.MinX), std::max(b.MinY, r.MinY), std::min(b.MaxX, r.MaxX),
                  std::min(b.MaxY, r.MaxY)};
  // Disjoint rectangles, or ones that only touch, give a default-constructed rectangle.
  if (out.MaxX <= out.MinX || out.MaxY <= out.MinY) return {};
  return out;
}

double TRectEntity::GetMaxLength() {
  return GetRect()->Dimension();
}

void TRectEntity::Assign(const TElement* source) {
  const auto* other = dynamic_cast<const TRectEntity*>(source);
  // Other source types are ignored. For a rect entity, this copies the index and a duplicate of
  // the source's rectangle, and GetRect creates that rectangle in the source if it is missing.
  if (other == nullptr) return;
  FIndex = other->FIndex;
  auto* src = const_cast<TRectEntity*>(other);
  SetRect(src->GetRect()->CreateDuplicate());
}

int TRectEntity::GetInstanceSize() {
  // The rectangle and the reference element are counted only when they exist.
  return TOwnerEntity::GetInstanceSize() + (FRect ? FRect->GetInstanceSize() : 0) +
         (FRefPosition ? FRefPosition->GetInstanceSize() : 0);
}

Owned<TElement> TRectEntity::CreateEnvelope() {
  Owned<TElement> envelope = TOwnerEntity::CreateEnvelope();
  // When the base creates a rect entity, the envelope's rectangle takes this entity's bounds.
  if (auto* rect = dynamic_cast<TRectEntity*>(envelope.get())) rect->GetRect()->Assign(GetRect());
  return envelope;
}

void TRectEntity::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TOwnerEntity::Load(reader, index);
  TDoubleRect r;
  // Reads four floats in the order Save writes them. The reference position is not part of the
  // record, so it keeps its current value.
  r.MinX = reader.readFloat();
  r.MinY = reader.readFloat();
  r.MaxX = reader.readFloat();
  r.MaxY = reader.readFloat();
  SetByDoubleRect(r);
}

void TRectEntity::Save(OldStreamWriter& writer) {
  TOwnerEntity::Save(writer);
  writer.writeFloat(MinX());
  writer.writeFloat(MinY());
  writer.writeFloat(MaxX());
  writer.writeFloat(MaxY());
}

// ---- TText -----------------------------------------------------------------

void TText::Update() {
  SetHeight(MaxY() - MinY());
}

Owned<TElement> TText::CreateEnvelope() {
  Owned<TElement> envelope = TRectEntity::CreateEnvelope();
  if (auto* text = dynamic_cast<TText*>(envelope.get())) {
    text->FText = FText;
    text->FFontName = FFontName;
    text->FFontStyle = FFontStyle;
    text->FCharSet = FCharSet;
    text->FColor = FColor;
    text->FOrientation = FOrientation;
    // The height is applied through SetHeight after the base envelope has copied the rectangle.
    text->SetHeight(GetRect()->GetHeight());
  }
  return envelope;
}

void TText::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TRectEntity::Load(reader, index);
  FText = reader.readString();
  FOrientation = reader.readFloat();
  // The height comes last in the record and is applied after the rectangle that TRectEntity::Load
  // has set.
  SetHeight(reader.readFloat());
}

void TText::Save(OldStreamWriter& writer) {
  TRectEntity::Save(writer);
  writer.writeString(FText);
  writer.writeFloat(FOrientation);
  writer.writeFloat(GetRect()->GetHeight());
}

void TText::SetFont(const platform::Font& font) {
  FFontName = font.family;
  // Each style is the bit at the position of its enumerator in TFontStyle.
  auto bit = [](TFontStyle style) { return uint32_t{1} << static_cast<unsigned>(style); };
  const uint32_t boldItalic = bit(TFontStyle::fsBold) | bit(TFontStyle::fsItalic);
  // Only the bold and italic bits are replaced. Underline and strike-out bits already in
  // FFontStyle are kept.
  FFontStyle = (FFontStyle & ~boldItalic) | (font.bold ? bit(TFontStyle::fsBold) : 0) |
               (font.italic ? bit(TFontStyle::fsItalic) : 0);
}

// ---- TDrawRectangle, TSelectedElement ---------------------------------------

Owned<TElement> TDrawRectangle::CreateEnvelope() {
  Owned<TElement> envelope = TRectEntity::CreateEnvelope();
  if (auto* r = dynamic_cast<TDrawRectangle*>(envelope.get())) {
    r->FPenWidth = FPenWidth;
    r->FPenColor = FPenColor;
    r->FPenStyle = FPenStyle;
    r->FBrushColor = FBrushColor;
    r->FBrushStyle = FBrushStyle;
  }
  return envelope;
}

QString TSelectedElement::GetSelectName() const {
  TRectEntity* sel = Sel();
  // Returns an empty string when nothing is selected.
  return sel ? sel->GetName() : QString();
}

// ---- enumerations and class tables -----------------------------------------

const EnumType& fontStyleEnum() {
  // Built once on first call and returned by reference afterwards.
  static const EnumType type{QStringLiteral("TFontStyle"),
                             {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                              QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")}};
  return type;
}

const EnumType& penStyleEnum() {
  static const EnumType type{
      QStringLiteral("TPenStyle"),
      {QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"),
       QStringLiteral("DashDot"), QStringLiteral("DashDotDot"), QStringLiteral("Custom")}};
  return type;
}

const EnumType& brushStyleEnum() {
  static const EnumType type{
      QStringLiteral("TBrushStyle"),
      {QStringLiteral("None"), QStringLiteral("Solid"), QStringLiteral("Gradient"),
       QStringLiteral("Bitmap"), QStringLiteral("Resource")}};
  return type;
}

VELMO_DEFINE_CLASS(TRectEntity, "G_elems", b) {
  using R = TRectEntity;
  // X/Y and AbsRefX/AbsRefY share the same getters, but X/Y move the rectangle while
  // AbsRefX/AbsRefY move only the reference. DeltaX, DeltaY, UpdateNoReset and UpdateByElement
  // have no getter and are write-only.
  b.prop("Index", &R::FIndex, &R::FIndex)
      .never()
      .prop("MinX", &R::MinX, &R::SetMinX)
      .prop("MinY", &R::MinY, &R::SetMinY)
      .prop("MaxX", &R::MaxX, &R::SetMaxX)
      .prop("MaxY", &R::MaxY, &R::SetMaxY)
      .prop("IsValid", &R::IsValid, nullptr)
      .never()
      .prop("Width", &R::GetWidth, &R::SetWidth)
      .never()
      .prop("Height", &R::GetHeight, &R::SetHeight)
      .never()
      .prop("CenterX", &R::GetCenterX, nullptr)
      .never()
      .prop("CenterY", &R::GetCenterY, nullptr)
      .never()
      .prop("X", &R::GetRefX, &R::SetRefX)
      .never()
      .prop("Y", &R::GetRefY, &R::SetRefY)
      .never()
      .prop("RelRefX", &R::GetRelRefX, &R::SetRelRefX)
      .never()
      .prop("RelRefY", &R::GetRelRefY, &R::SetRelRefY)
      .never()
      .prop("DeltaRefX", &R::GetDeltaRefX, &R::SetDeltaRefX)
      .never()
      .prop("DeltaRefY", &R::GetDeltaRefY, &R::SetDeltaRefY)
      .never()
      .prop("AbsRefX", &R::GetRefX, &R::SetAbsRefX)
      .never()
      .prop("AbsRefY", &R::GetRefY, &R::SetAbsRefY)
      .never()
      .prop("HorizAllign", &R::GetHorizAllign, &R::SetHorizAllign)
      .never()
      .prop("VertAllign", &R::GetVertAllign, &R::SetVertAllign)
      .never()
      .prop("RefPosition", &R::GetRefPosition, &R::SetRefPosition)
      .never()
      .prop("DeltaX", nullptr, &R::SetDeltaX)
      .never()
      .prop("DeltaY", nullptr, &R::SetDeltaY)
      .never()
      .prop("UpdateNoReset", nullptr, &R::SetUpdateNoReset)
      .never()
      .prop("UpdateByElement", nullptr, &R::UpdateRect)
      .never();
}

VELMO_DEFINE_CLASS(TText, "G_elems", b) {
  b.prop("Text", &TText::FText, &TText::FText)
      .prop("Orientation", &TText::FOrientation, &TText::FOrientation)
      .prop("Color", &TText::FColor, &TText::FColor)
      .prop("FontName", &TText::FFontName, &TText::FFontName)
      .set("FontStyle", fontStyleEnum(), &TText::FFontStyle, &TText::FFontStyle)
      .prop("Charset", &TText::FCharSet, &TText::FCharSet);
}

VELMO_DEFINE_CLASS(TDrawRectangle, "G_elems", b) {
  using D = TDrawRectangle;
  b.prop("PenWidth", &D::FPenWidth, &D::FPenWidth)
      .prop("PenColor", &D::FPenColor, &D::FPenColor)
      .enumeration("PenStyle", penStyleEnum(), &D::FPenStyle, &D::FPenStyle)
      .prop("BrushColor", &D::FBrushColor, &D::FBrushColor)
      .enumeration("BrushStyle", brushStyleEnum(), &D::FBrushStyle, &D::FBrushStyle);
}

VELMO_DEFINE_CLASS(TSelectedElement, "G_elems", b) {
  b.prop("SelectName", &TSelectedElement::GetSelectName, nullptr).never();
}

}  // namespace velmo
