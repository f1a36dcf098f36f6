/*
 * Implements coordinate elements and the axis-aligned rectangle built on them. TCoordinate copies,
 * bounds and streams its values through virtual accessors, and T2DCoordinate and T3DCoordinate add
 * the stored fields. Each Load and Save calls its base first, so fields are read back in the order
 * they were written. TRectangle holds two corner coordinates created on first use with an empty
 * sentinel, min at kEmptyBound and max at -kEmptyBound. Because of this sentinel, the first
 * UpdateBy call replaces both corners. Every geometric operation edits those two corners directly.
 */
#include "geometry/Coordinates.h"

#include "framework/ClassBuilder.h"

#include <algorithm>
#include <cmath>

namespace velmo {

// ---- TCoordinate -----------------------------------------------------------

TCoordinate* TCoordinate::CreateDuplicate() const {
  // The copy is made from the runtime class info, so the subclass is kept. The caller owns the
  // returned raw pointer. The result is null when create yields something that is not a
  // coordinate.
  auto* copy = dynamic_cast<TCoordinate*>(classInfo().create());
  if (copy == nullptr) return nullptr;
  copy->SetX(GetX());
  copy->SetY(GetY());
  copy->SetZ(GetZ());
  copy->SetCS(GetCS());
  return copy;
}

TDoubleRect TCoordinate::GetRegion() const {
  // A point's region is a zero-size rectangle at (X, Y).
  return {GetX(), GetY(), GetX(), GetY()};
}

Owned<TElement> TCoordinate::CreateEnvelope() {
  Owned<TElement> envelope = TElement::CreateEnvelope();
  // Values are copied only when the base envelope is a coordinate. CS is not copied here.
  if (auto* c = dynamic_cast<TCoordinate*>(envelope.get())) {
    c->SetX(GetX());
    c->SetY(GetY());
    c->SetZ(GetZ());
  }
  return envelope;
}

void TCoordinate::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TElement::Load(reader, index);
  // CS follows the base fields and is narrowed back to uint8_t, matching the writeInteger in Save.
  SetCS(static_cast<uint8_t>(reader.readInteger()));
}

void TCoordinate::Save(OldStreamWriter& writer) {
  TElement::Save(writer);
  writer.writeInteger(GetCS());
}

void T2DCoordinate::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TCoordinate::Load(reader, index);
  // X is read before Y, the same order Save writes them.
  FX = reader.readRawDouble();
  FY = reader.readRawDouble();
}

void T2DCoordinate::Save(OldStreamWriter& writer) {
  TCoordinate::Save(writer);
  writer.writeRawDouble(FX);
  writer.writeRawDouble(FY);
}

void T3DCoordinate::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  T2DCoordinate::Load(reader, index);
  // Z comes after X and Y and is read as a float, just as Save writes it.
  FZ = reader.readFloat();
}

void T3DCoordinate::Save(OldStreamWriter& writer) {
  T2DCoordinate::Save(writer);
  writer.writeFloat(FZ);
}

// ---- TRectangle ------------------------------------------------------------

TRectangle::TRectangle(const TDoubleRect& r) {
  SetDoubleRect(r);
}

void TRectangle::BeforeDestruction() {
  // The corners are dropped before the base teardown runs.
  min_.reset();
  max_.reset();
  TElement::BeforeDestruction();
}

T2DCoordinate* TRectangle::GetMin() {
  // The min corner starts at +kEmptyBound, so any real x or y is smaller and replaces it.
  return min_.getOrCreate(kEmptyBound, kEmptyBound);
}

T2DCoordinate* TRectangle::GetMax() {
  return max_.getOrCreate(-kEmptyBound, -kEmptyBound);
}

void TRectangle::SetMin(T2DCoordinate* corner) {
  if (corner == min_.get()) return;
  // Adopting a corner can invert an axis, so Sort restores min <= max. Passing the current corner
  // returns early.
  min_.adopt(corner);
  Sort();
}

void TRectangle::SetMax(T2DCoordinate* corner) {
  if (corner == max_.get()) return;
  max_.adopt(corner);
  Sort();
}

void TRectangle::Reset() {
  SetDoubleRect({kEmptyBound, kEmptyBound, -kEmptyBound, -kEmptyBound});
}

void TRectangle::Sort() {
  T2DCoordinate* lo = GetMin();
  T2DCoordinate* hi = GetMax();
  // Each axis is swapped independently: min (5,1) and max (2,4) become min (2,1) and max (5,4).
  if (lo->FX > hi->FX) std::swap(lo->FX, hi->FX);
  if (lo->FY > hi->FY) std::swap(lo->FY, hi->FY);
}

void TRectangle::UpdateByXY(double x, double y) {
  T2DCoordinate* lo = GetMin();
  T2DCoordinate* hi = GetMax();
  // From empty, UpdateByXY(3,7) sets both corners to (3,7). A following (1,9) then gives min (1,7)
  // and max (3,9).
  if (x < lo->FX) lo->FX = x;
  if (y < lo->FY) lo->FY = y;
  if (x > hi->FX) hi->FX = x;
  if (y > hi->FY) hi->FY = y;
}

void TRectangle::UpdateByCoordinate(const TCoordinate* c) {
  if (c) UpdateByXY(c->GetX(), c->GetY());
}

void TRectangle::UpdateByDoubleRect(const TDoubleRect& r) {
  UpdateByXY(r.MinX, r.MinY);
  UpdateByXY(r.MaxX, r.MaxY);
}

void TRectangle::UpdateByRectangle(const TRectangle* r) {
  // Null or invalid sources are skipped, so sentinel values never widen this rectangle.
  if (r && r->IsValid()) UpdateByDoubleRect(r->GetDoubleRect());
}

bool IsValidBounds(const TDoubleRect& r) {
  // Every bound must also lie strictly inside ±kEmptyBound, so a rectangle fresh from Reset is
  // invalid.
  return r.MaxX >= r.MinX && r.MaxY >= r.MinY && std::fabs(r.MinX) < kEmptyBound &&
         std::fabs(r.MinY) < kEmptyBound && std::fabs(r.MaxX) < kEmptyBound &&
         std::fabs(r.MaxY) < kEmptyBound;
}

bool TRectangle::IsValid() const {
  return IsValidBounds(GetDoubleRect());
}

double TRectangle::Dimension() const {
  return std::max(GetWidth(), GetHeight());
}

TDoubleCoord TRectangle::GetCenter() const {
  return {MinX() + (MaxX() - MinX()) / 2, MinY() + (MaxY() - MinY()) / 2};
}

void TRectangle::Grow(double dx, double dy) {
  // Width and height are clamped at zero. Then the rectangle is shifted by half the change on each
  // axis.
  SetWidth(std::max(0.0, GetWidth() + dx));
  SetHeight(std::max(0.0, GetHeight() + dy));
  Move(-dx / 2, -dy / 2);
}

void TRectangle::GrowbyKoef(double k) {
  const double w = GetWidth();
  const double h = GetHeight();
  // A non-finite factor or size leaves the rectangle as it is. For w = 10 and k = 2, dx is (20 -
  // 10) / 2 = 5.
  if (!std::isfinite(k) || !std::isfinite(w) || !std::isfinite(h)) return;
  Grow((w * k - w) / 2, (h * k - h) / 2);
}

void TRectangle::Move(double dx, double dy) {
  T2DCoordinate* lo = GetMin();
  T2DCoordinate* hi = GetMax();
  lo->FX += dx;
  hi->FX += dx;
  lo->FY += dy;
  hi->FY += dy;
}

bool TRectangle::IsOverlap(const TRectangle* r) const {
  if (r == nullptr) return false;
  // The comparisons are strict, so rectangles that only share an edge still overlap. A null
  // rectangle never overlaps.
  return !(MinX() > r->MaxX() || MaxX() < r->MinX() || MinY() > r->MaxY() || MaxY() < r->MinY());
}

TDoubleRect TRectangle::AsDoubleRect() const {
  // Padded by 10 on every side, unlike GetDoubleRect.
  return {MinX() - 10, MinY() - 10, MaxX() + 10, MaxY() + 10};
}

void TRectangle::SetDoubleRect(const TDoubleRect& r) {
  T2DCoordinate* lo = GetMin();
  T2DCoordinate* hi = GetMax();
  lo->FX = r.MinX;
  lo->FY = r.MinY;
  hi->FX = r.MaxX;
  hi->FY = r.MaxY;
}

void TRectangle::Assign(const TElement* source) {
  if (const auto* r = dynamic_cast<const TRectangle*>(source)) SetDoubleRect(r->GetDoubleRect());
}

TRectangle* TRectangle::CreateDuplicate() const {
  // The new rectangle gets fresh corners holding the same values, and the caller owns it.
  return Create<TRectangle>(GetDoubleRect()).release();
}

int TRectangle::GetInstanceSize() {
  // Corners count only once they have been created.
  return TElement::GetInstanceSize() + (min_ ? min_->GetInstanceSize() : 0) +
         (max_ ? max_->GetInstanceSize() : 0);
}

Owned<TElement> TRectangle::CreateEnvelope() {
  return Owned<TElement>(CreateDuplicate());
}

void TRectangle::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TElement::Load(reader, index);
  TDoubleRect r;
  // Four floats are read in the order MinX, MinY, MaxX, MaxY, matching Save. SetDoubleRect creates
  // the corners if needed and does not sort them.
  r.MinX = reader.readFloat();
  r.MinY = reader.readFloat();
  r.MaxX = reader.readFloat();
  r.MaxY = reader.readFloat();
  SetDoubleRect(r);
}

void TRectangle::Save(OldStreamWriter& writer) {
  TElement::Save(writer);
  writer.writeFloat(MinX());
  writer.writeFloat(MinY());
  writer.writeFloat(MaxX());
  writer.writeFloat(MaxY());
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TCoordinate, "G_elems", b) {
  b.abstract()
      .prop("CS", &TCoordinate::GetCS, &TCoordinate::SetCS)
      .prop("X", &TCoordinate::GetX, &TCoordinate::SetX)
      .prop("Y", &TCoordinate::GetY, &TCoordinate::SetY);
}

VELMO_DEFINE_CLASS(T2DCoordinate, "G_elems", b) {}

VELMO_DEFINE_CLASS(T3DCoordinate, "G_elems", b) {
  b.prop("Z", &T3DCoordinate::GetZ, &T3DCoordinate::SetZ);
}

VELMO_DEFINE_CLASS(TRectangle, "G_elems", b) {
  b.prop("MinX", &TRectangle::MinX, &TRectangle::SetMinX)
      .prop("MinY", &TRectangle::MinY, &TRectangle::SetMinY)
      .prop("MaxX", &TRectangle::MaxX, &TRectangle::SetMaxX)
      .prop("MaxY", &TRectangle::MaxY, &TRectangle::SetMaxY)
      .prop("Height", &TRectangle::GetHeight, &TRectangle::SetHeight)
      .never()
      .prop("Width", &TRectangle::GetWidth, &TRectangle::SetWidth)
      .never()
      .opaque("DoubleRect", TypeKind::tkRecord);
}

}  // namespace velmo
