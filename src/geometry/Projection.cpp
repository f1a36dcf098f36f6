/*
 * Converts between model coordinates and page pixels, and stores pages and projections in the old
 * raw record format. ChangeProjection is the one place where the multipliers (metres per pixel)
 * and offsets (model coordinates of pixel (0, 0)) are derived. Every setter, SetModelView, SetPage
 * and Load go through it, and the conversions only read those numbers. A TPageProjection returns
 * its page through GetPage and stores it through StorePage, so a plain TProjection always
 * recomputes as if it had no page. Records pack two 32-bit fields into each 64-bit word, which the
 * reader moves as a raw double.
 */
#include "geometry/Projection.h"

#include "framework/ClassBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace velmo {

namespace {

// Clamps a 64-bit difference into int32. For example, left = -10 and right = 2147483647 give a
// width of 2147483647 instead of wrapping to a negative number.
int32_t Saturated(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool Finite(double v) {
  return std::isfinite(v);
}

// The old variant writes in-memory records as raw bytes; they are read here
// eight bytes at a time (the reader's raw unit) and taken apart.
uint64_t RawWord(OldStreamReader& reader) {
  // bit_cast reinterprets the eight bytes of the double without any numeric conversion, so the
  // record's integer fields come back bit for bit.
  return std::bit_cast<uint64_t>(reader.readRawDouble());
}

void WriteRawWord(OldStreamWriter& writer, uint64_t word) {
  writer.writeRawDouble(std::bit_cast<double>(word));
}

// The low half comes first. PackTwo(left, top) puts left in bits 0-31 and top in bits 32-63, which
// is the layout Load takes apart.
uint64_t PackTwo(uint32_t low, uint32_t high) {
  return static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
}

}  // namespace

// ---- T_Page ------------------------------------------------------------------

int32_t T_Page::GetWidth() const {
  return Saturated(static_cast<int64_t>(FRect.right) - FRect.left);
}

int32_t T_Page::GetHeight() const {
  return Saturated(static_cast<int64_t>(FRect.bottom) - FRect.top);
}

void T_Page::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FRect = {left, top, right, bottom};
}

void T_Page::SetRectPoints(TPagePoint topLeft, TPagePoint bottomRight) {
  SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void T_Page::SetResolution(double x, double y) {
  FResolution = {x, y};
}

void T_Page::SetClipRegion(const TPageRect& region) {
  FClipRegion = region;
}

// FHandler is not copied and keeps this page's value.
void T_Page::Assign(const T_Page& source) {
  FColor = source.FColor;
  FClipRegion = source.FClipRegion;
  FClipping = source.FClipping;
  FCenterToClipRegion = source.FCenterToClipRegion;
  FRect = source.FRect;
  FResolution = source.FResolution;
}

void T_Page::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TOwnerElement::Load(reader, index);
  // The first word holds the handler in bits 0-15 and the colour in bits 32-63. Bits 16-31 are
  // padding and are not read.
  const uint64_t head = RawWord(reader);
  FHandler = static_cast<uint16_t>(head & 0xFFFF);
  FColor = static_cast<uint32_t>(head >> 32);
  FResolution.X = reader.readRawDouble();
  FResolution.Y = reader.readRawDouble();
  const uint64_t lt = RawWord(reader);
  const uint64_t rb = RawWord(reader);
  // Each half is cast to uint32_t first so the signed value comes back from the same 32 bits. For
  // example, a stored 0xFFFFFFFF becomes -1.
  FRect = {static_cast<int32_t>(static_cast<uint32_t>(lt)),
           static_cast<int32_t>(static_cast<uint32_t>(lt >> 32)),
           static_cast<int32_t>(static_cast<uint32_t>(rb)),
           static_cast<int32_t>(static_cast<uint32_t>(rb >> 32))};
  const uint64_t clt = RawWord(reader);
  const uint64_t crb = RawWord(reader);
  // The clip region is stored as the bit patterns of four floats, not as integers.
  FClipRegion = {std::bit_cast<float>(static_cast<uint32_t>(clt)),
                 std::bit_cast<float>(static_cast<uint32_t>(clt >> 32)),
                 std::bit_cast<float>(static_cast<uint32_t>(crb)),
                 std::bit_cast<float>(static_cast<uint32_t>(crb >> 32))};
}

void T_Page::Save(OldStreamWriter& writer) {
  TOwnerElement::Save(writer);
  // FHandler widens to 32 bits with a zero upper half, so the padding bits are always written as
  // zero.
  WriteRawWord(writer, PackTwo(FHandler, FColor));
  writer.writeRawDouble(FResolution.X);
  writer.writeRawDouble(FResolution.Y);
  WriteRawWord(writer,
               PackTwo(static_cast<uint32_t>(FRect.left), static_cast<uint32_t>(FRect.top)));
  WriteRawWord(writer,
               PackTwo(static_cast<uint32_t>(FRect.right), static_cast<uint32_t>(FRect.bottom)));
  WriteRawWord(writer, PackTwo(std::bit_cast<uint32_t>(FClipRegion.left),
                               std::bit_cast<uint32_t>(FClipRegion.top)));
  WriteRawWord(writer, PackTwo(std::bit_cast<uint32_t>(FClipRegion.right),
                               std::bit_cast<uint32_t>(FClipRegion.bottom)));
}

// ---- TProjection ----------------------------------------------------------------

namespace {

// The page centre in pixels (a, b), relative to pixel (0, 0).
TDoubleCoord PageCentre(const T_Page& page) {
  // The centre comes from the clip region, in absolute pixels, only when clipping and centring on
  // the clip region are both set. Otherwise it is half the rectangle's width and height, measured
  // from pixel (0, 0) rather than from FRect.left/top. For example, FRect (100, 50, 1100, 850)
  // gives (500, 400).
  if (page.FClipping && page.FCenterToClipRegion) {
    const TPageRect& c = page.FClipRegion;
    return {c.left + (static_cast<double>(c.right) - c.left) / 2.0,
            c.top + (static_cast<double>(c.bottom) - c.top) / 2.0};
  }
  return {(static_cast<double>(page.FRect.right) - page.FRect.left) / 2.0,
          (static_cast<double>(page.FRect.bottom) - page.FRect.top) / 2.0};
}

// scale / resolution, or 0 when that is no finite number.
double Multiplier(double scale, double resolution) {
  // Dividing by a zero resolution gives infinity, or NaN for 0/0. Both map to 0, which the
  // conversions treat as a missing projection.
  const double m = scale / resolution;
  return std::isfinite(m) ? m : 0.0;
}

}  // namespace

void TProjection::ChangeProjection(TDoubleCoord centre, double scale, T_Page* page) {
  if (!Finite(centre.X) || !Finite(centre.Y) || !Finite(scale)) return;
  FCenterPoint = centre;
  FScale = scale;
  StorePage(page);
  // Without a page, ab stays (0, 0) and MultX/MultY keep their previous values, so the centre
  // lands on pixel (0, 0).
  TDoubleCoord ab{0.0, 0.0};
  if (page != nullptr) {
    ab = PageCentre(*page);
    if (!Finite(ab.X) || !Finite(ab.Y)) ab = {0.0, 0.0};
    MultX = Multiplier(scale, page->GetHRes());
    MultY = Multiplier(scale, page->GetVRes());
    // UniMult takes the coarser of the two pixel sizes, for lengths that have no direction.
    UniMult = std::max(MultX, MultY);
  }
  // Example: page centre (500, 400), resolution 4000 px/m and scale 5000 give MultX = MultY =
  // 1.25. A centre of (1000, 2000) then gives AddX = 1000 - 625 = 375 and AddY = 2000 + 500 =
  // 2500, so GetModelX(500) = 1000 and GetModelY(400) = 2000. Y is added because page Y grows
  // downward.
  AddX = centre.X - ab.X * MultX;
  AddY = centre.Y + ab.Y * MultY;
}

void TProjection::ChangeProjection(double x, double y, double scale) {
  ChangeProjection({x, y}, scale, GetPage());
}

void TProjection::ChangeProjection(double x, double y, double scale, T_Page* page) {
  ChangeProjection({x, y}, scale, page);
}

void TProjection::ChangeProjectionSimple(T_Page* page) {
  FScale = 1.0;
  StorePage(page);
  // The scale and page are stored even for a null page. Only after that does the method return,
  // leaving the centre, multipliers and offsets as they were.
  if (page == nullptr) return;
  TDoubleCoord ab = PageCentre(*page);
  if (!Finite(ab.X) || !Finite(ab.Y)) ab = {0.0, 0.0};
  MultX = Multiplier(1.0, page->GetHRes());
  MultY = Multiplier(1.0, page->GetVRes());
  UniMult = std::max(MultX, MultY);
  FCenterPoint = {ab.X * MultX, ab.Y * MultY};
  AddX = 0.0;
  // GetModelY(py) becomes (2b - py) * MultY, so row 2b maps to model Y 0. Example: b = 400 and
  // MultY = 0.00025 map row 800 to 0 and row 0 to 0.2.
  AddY = 2.0 * ab.Y * MultY;
}

void TProjection::ChangeProjectionByRect(double x1, double y1, double x2, double y2, T_Page* page) {
  // The page is set first so that SetModelView fits the rectangle into the new page. SetPage
  // itself already recomputes with the current centre and scale.
  if (page != nullptr) SetPage(page);
  TDoubleRect r{x1, y1, x2, y2};
  // The corners may come in any order. After the swaps, MinX <= MaxX and MinY <= MaxY.
  if (r.MinX > r.MaxX) std::swap(r.MinX, r.MaxX);
  if (r.MinY > r.MaxY) std::swap(r.MinY, r.MaxY);
  SetModelView(r);
}

void TProjection::ChangeProjectionByRectangle(TRectangle* rect) {
  if (rect == nullptr) return;
  SetModelView(rect->GetDoubleRect());
}

void TProjection::SetCenterX(double x) {
  ChangeProjection({x, FCenterPoint.Y}, FScale, GetPage());
}

void TProjection::SetCenterY(double y) {
  ChangeProjection({FCenterPoint.X, y}, FScale, GetPage());
}

void TProjection::SetCenterPoint(TDoubleCoord centre) {
  ChangeProjection(centre, FScale, GetPage());
}

void TProjection::SetScale(double scale) {
  ChangeProjection(FCenterPoint, scale, GetPage());
}

void TProjection::SetPage(T_Page* page) {
  ChangeProjection(FCenterPoint, FScale, page);
}

void TProjection::SetAngle(double angle) {
  FAngle = angle;
  // The rotation centre is captured only while it is still (0, 0). Later angle changes keep that
  // centre even after the view has moved.
  if (FRotateCenter_X == 0.0 && FRotateCenter_Y == 0.0) {
    FRotateCenter_X = FCenterPoint.X;
    FRotateCenter_Y = FCenterPoint.Y;
  }
}

double TProjection::GetVirtualScale() {
  // Reading has a side effect: a zero is replaced by 5000 and stored.
  if (FVirtualScale == 0.0) FVirtualScale = 5000.0;
  return FVirtualScale;
}

bool TProjection::IsOK() const {
  // A centre exactly at the model origin counts as not set up, whatever the scale.
  if (FCenterPoint.X == 0.0 && FCenterPoint.Y == 0.0) return false;
  return FScale > 0.0 && FScale < 1e30;
}

T2DCoordinate* TProjection::GetModelPointElement(double px, double py) const {
  return Create<T2DCoordinate>(GetModelX(px), GetModelY(py)).release();
}

TFloatPoint TProjection::GetPagePoint(double x, double y) const {
  // The page coordinates stay fractional here. Only GetPageX/GetPageY round them through PixelOf.
  if (MultX == 0.0 || MultY == 0.0) return {};
  return {static_cast<float>((x - AddX) / MultX), static_cast<float>((AddY - y) / MultY)};
}

TPageRect TProjection::GetPageRect(double minX, double minY, double maxX, double maxY) const {
  // Page Y runs downward, so the model's top edge (maxY) gives the top-left pixel corner and minY
  // gives the bottom-right one.
  const TFloatPoint topLeft = GetPagePoint(minX, maxY);
  const TFloatPoint bottomRight = GetPagePoint(maxX, minY);
  return {topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
}

TDoubleRect TProjection::GetModelRect(double left, double top, double right, double bottom) const {
  // This mirrors GetPageRect: the bottom pixel row gives the smaller model Y.
  return {GetModelX(left), GetModelY(bottom), GetModelX(right), GetModelY(top)};
}

int32_t TProjection::GetPageLength(double length) const {
  // This uses the vertical multiplier, giving the same result as GetPageLengthVert1.
  return MultY == 0.0 ? 0 : PixelOf(length / MultY);
}

int32_t TProjection::GetPageLengthHoriz1(double length) const {
  return MultX == 0.0 ? 0 : PixelOf(length / MultX);
}

int32_t TProjection::GetPageLengthVert1(double length) const {
  return MultY == 0.0 ? 0 : PixelOf(length / MultY);
}

TDoubleRect TProjection::GetModelView() const {
  const T_Page* page = GetPage();
  // Without a page, the view collapses to the centre point.
  if (page == nullptr) return {FCenterPoint.X, FCenterPoint.Y, FCenterPoint.X, FCenterPoint.Y};
  return {GetModelX(page->FRect.left), GetModelY(page->FRect.bottom), GetModelX(page->FRect.right),
          GetModelY(page->FRect.top)};
}

TDoubleRect TProjection::GetClipModelView() const {
  const T_Page* page = GetPage();
  // Without clipping, the clip view is the whole page view.
  if (page == nullptr || !page->FClipping) return GetModelView();
  const TPageRect& c = page->FClipRegion;
  return {GetModelX(c.left), GetModelY(c.bottom), GetModelX(c.right), GetModelY(c.top)};
}

void TProjection::SetModelView(const TDoubleRect& rect) {
  T_Page* page = GetPage();
  if (page == nullptr) return;
  // These are the page's size in metres of surface: the right and bottom pixel edges divided by
  // the resolution.
  const double pageWidth = page->FRect.right / page->GetHRes();
  const double pageHeight = page->FRect.bottom / page->GetVRes();
  // A page without size or resolution has no scale that fits.
  if (!(pageWidth > 0.0 && Finite(pageWidth) && pageHeight > 0.0 && Finite(pageHeight))) return;
  // The larger scale keeps the whole rectangle on the page along both axes. Example: a 2000 m x
  // 1000 m rectangle on a 1000 x 800 pixel page at 4000 px/m (0.25 m x 0.2 m) gives max(8000,
  // 5000) = 8000.
  const double scale =
      std::max((rect.MaxX - rect.MinX) / pageWidth, (rect.MaxY - rect.MinY) / pageHeight);
  const TDoubleCoord centre{(rect.MinX + rect.MaxX) / 2.0, (rect.MinY + rect.MaxY) / 2.0};
  if (!Finite(scale) || !Finite(centre.X) || !Finite(centre.Y)) return;
  ChangeProjection(centre, scale, page);
}

void TProjection::SetClipModelView(const TDoubleRect& rect) {
  T_Page* page = GetPage();
  if (page == nullptr) return;
  // The conversion uses the current offsets, so the projection must be set up before this call.
  page->SetClipRegion(GetPageRect(rect.MinX, rect.MinY, rect.MaxX, rect.MaxY));
}

void TProjection::Assign(const TProjection& source) {
  // Both setters recompute through this projection's own page. The copied multipliers and offsets
  // then overwrite that result, so the source's conversions are taken over even when the pages
  // differ.
  SetCenterPoint(source.FCenterPoint);
  SetScale(source.FScale);
  FVirtualScale = source.FVirtualScale;
  MultX = source.MultX;
  MultY = source.MultY;
  UniMult = source.UniMult;
  AddX = source.AddX;
  AddY = source.AddY;
}

void TProjection::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TOwnerElement::Load(reader, index);
  double v[8];
  // Reads eight doubles in the fixed order that Save writes them.
  for (double& d : v) d = reader.readRawDouble();
  // A damaged record must not put infinities into the conversions.
  for (double& d : v) {
    if (!std::isfinite(d)) d = 0.0;
  }
  FCenterPoint = {v[0], v[1]};
  FScale = v[2];
  FVirtualScale = v[3];
  MultX = v[4];
  MultY = v[5];
  UniMult = v[6];
  AddX = v[7];
  // AddY is not stored. The offsets are recomputed as every recomputation
  // without a page makes them (the centre at pixel (0, 0)) rather than left
  // half stale; setting a page puts both in place.
  ChangeProjection(FCenterPoint, FScale, nullptr);
}

void TProjection::Save(OldStreamWriter& writer) {
  TOwnerElement::Save(writer);
  for (const double d :
       {FCenterPoint.X, FCenterPoint.Y, FScale, FVirtualScale, MultX, MultY, UniMult, AddX})
    writer.writeRawDouble(d);
}

// ---- TPageProjection ------------------------------------------------------------

void TPageProjection::Load(OldStreamReader& reader, std::span<TElement* const> index) {
  TProjection::Load(reader, index);
  // The page is referenced by its position among the elements loaded so far, so it must come
  // before this projection in the stream.
  const int32_t pageNumber = reader.readInteger();
  T_Page* page = nullptr;
  // A negative or out-of-range number, or an entry that is not a page, leaves the projection
  // without a page. It then keeps the offsets that TProjection::Load computed.
  if (pageNumber >= 0 && static_cast<size_t>(pageNumber) < index.size())
    page = dynamic_cast<T_Page*>(index[static_cast<size_t>(pageNumber)]);
  if (page != nullptr) SetPage(page);
}

void TPageProjection::Save(OldStreamWriter& writer) {
  TProjection::Save(writer);
  const T_Page* page = GetPage();
  // A page with a negative FID is written as -1, the same as no page.
  writer.writeInteger(page != nullptr && page->FID >= 0 ? page->FID : -1);
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(T_Page, "E_proje", b) {
  // No setter is registered, so these page properties are read-only.
  b.prop("Width", &T_Page::GetWidth, nullptr)
      .never()
      .prop("Height", &T_Page::GetHeight, nullptr)
      .never()
      .prop("HRes", &T_Page::GetHRes, nullptr)
      .never()
      .prop("VRes", &T_Page::GetVRes, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TProjection, "E_proje", b) {
  using P = TProjection;
  // A rectangle record: listed, carried by SetModelView/GetModelView.
  b.opaque("ModelView", TypeKind::tkRecord)
      .prop("Scale", &P::GetScale, &P::SetScale)
      .prop("Angle", &P::FAngle, &P::SetAngle)
      .prop("RotateCenter_X", &P::FRotateCenter_X, &P::FRotateCenter_X)
      .prop("RotateCenter_Y", &P::FRotateCenter_Y, &P::FRotateCenter_Y)
      .prop("VirtualScale", &P::GetVirtualScale, &P::SetVirtualScale)
      .prop("Center_X", &P::GetCenterX, &P::SetCenterX)
      .prop("Center_Y", &P::GetCenterY, &P::SetCenterY)
      .prop("IsOK", &P::IsOK, nullptr)
      .never()
      .prop(
          "ModelMinX", [](P& p) { return p.GetModelView().MinX; }, nullptr)
      .never()
      .prop(
          "ModelMinY", [](P& p) { return p.GetModelView().MinY; }, nullptr)
      .never()
      .prop(
          "ModelMaxX", [](P& p) { return p.GetModelView().MaxX; }, nullptr)
      .never()
      .prop(
          "ModelMaxY", [](P& p) { return p.GetModelView().MaxY; }, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TPageProjection, "E_proje", b) {}

}  // namespace velmo
