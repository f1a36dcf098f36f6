/*
 * Turns model shapes into drawing calls on a platform canvas. TDevice owns a page and a page
 * projection as children and supplies do-nothing defaults, and TCanvasDevice overrides them to
 * draw through a non-owned canvas pointer. Polylines and polygons take one path: BuildRing rotates
 * the vertices when the projection has an angle, TBorderBuffer projects them to page pixels, drops
 * consecutive repeats, enforces a vertex limit and a minimum point count, clips against the page
 * clip region, and GetPath hands the ring to the canvas. Areas with holes gather several such
 * rings into FRingPoints and FRingLengths before filling them as one path.
 */
#include "geometry/Device.h"

#include "framework/ClassBuilder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace velmo {

namespace {

constexpr double kPageResolution = 5333.0;  // pixels per metre of a screen

bool FiniteCoord(double x, double y) {
  return std::isfinite(x) && std::isfinite(y);
}

platform::PixelPoint ToPixel(TPagePoint p) {
  return {p.x, p.y};
}

platform::PixelRect ToPixelRect(const TPageRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The coordinate a child is, or null. Vertices are almost always exactly
// T2DCoordinate, which a comparison of class tables settles without the
// cost of a dynamic cast.
const T2DCoordinate* AsCoordinate(const TElement* e) {
  // Looked up once, on the first call; later calls only compare addresses.
  static const ClassInfo* const coordinate = &T2DCoordinate::staticClass();
  if (e == nullptr) return nullptr;
  if (&e->classInfo() == coordinate) return static_cast<const T2DCoordinate*>(e);
  // Covers subclasses such as T3DCoordinate, whose class table differs but which still derive from
  // T2DCoordinate.
  return ClassCast<const T2DCoordinate>(e);
}

// The holes entity an area publishes as "Holes", or null.
TEntity* HolesOf(TRectEntity* area) {
  // A TAreaElement exposes its holes directly; any other area is asked for a published property
  // named "HOLES" of class kind with a getter, and anything else yields null.
  if (auto* plain = dynamic_cast<TAreaElement*>(area)) return plain->Holes();
  const PropertyInfo* p = area->classInfo().property(u"HOLES");
  if (p == nullptr || p->kind != TypeKind::tkClass || !p->hasGetter()) return nullptr;
  const PropValue v = p->get(*area);
  const auto* object = std::get_if<VObject*>(&v);
  return object != nullptr ? dynamic_cast<TEntity*>(*object) : nullptr;
}

}  // namespace

// ---- TBorderBuffer ---------------------------------------------------------------

bool TBorderBuffer::SetEntity(TRectEntity* shape) {
  // The buffer is refilled from scratch on every call, so a shape that fails leaves it empty
  // rather than holding the previous shape's points.
  FRectEntity = shape;
  FBuffer.clear();
  TProjection* projection = FProjection.get();
  if (shape == nullptr || projection == nullptr) return Finish(0);
  const auto children = shape->Elements();
  // The reservation is capped at the vertex limit, because a larger shape is abandoned before it
  // could fill that much.
  FBuffer.reserve(std::min<size_t>(children.size(), kMaxDrawnVertices));
  // Counts every coordinate child, including non-finite ones that are skipped later, so the limit
  // applies to stored vertices, not to drawn pixels.
  int count = 0;
  for (TElement* child : children) {
    const auto* c = AsCoordinate(child);
    if (c == nullptr) continue;
    // Stops as soon as the limit is passed; Finish then sees count = kMaxDrawnVertices + 1, clears
    // the buffer and reports false.
    if (++count > kMaxDrawnVertices) return Finish(count);
    if (!FiniteCoord(c->FX, c->FY)) continue;
    const TPagePoint p{projection->GetPageX(c->FX), projection->GetPageY(c->FY)};
    // Only consecutive duplicates are dropped: a ring that returns to its first pixel keeps that
    // last point.
    if (!FBuffer.empty() && FBuffer.back() == p) continue;
    FBuffer.push_back(p);
  }
  return Finish(count);
}

bool TBorderBuffer::SetVertices(std::span<const TDoubleCoord> vertices) {
  FBuffer.clear();
  TProjection* projection = FProjection.get();
  if (projection == nullptr) return Finish(0);
  // Too many vertices are reported as one more than the limit, which routes Finish into its
  // over-limit branch without scanning the list.
  if (vertices.size() > static_cast<size_t>(kMaxDrawnVertices))
    return Finish(kMaxDrawnVertices + 1);
  for (const TDoubleCoord& v : vertices) {
    if (!FiniteCoord(v.X, v.Y)) continue;
    const TPagePoint p{projection->GetPageX(v.X), projection->GetPageY(v.Y)};
    if (!FBuffer.empty() && FBuffer.back() == p) continue;
    FBuffer.push_back(p);
  }
  // Passes the input size, not the number of pixels kept, so FBufferSize reflects the vertices
  // supplied.
  return Finish(static_cast<int>(vertices.size()));
}

bool TBorderBuffer::Finish(int vertexCount) {
  // For example, 10 vertices give FBufferSize 80; 312 501 give 0, and the buffer is cleared below.
  FBufferSize = vertexCount > kMaxDrawnVertices ? 0 : 8 * vertexCount;
  // With the default minimum of 3, ten vertices that all project to two distinct pixels leave a
  // buffer of 2, which is cleared, and false is returned.
  if (vertexCount > kMaxDrawnVertices || static_cast<int>(FBuffer.size()) < GetMinPointNo())
    FBuffer.clear();
  FPointNo = static_cast<int32_t>(FBuffer.size());
  return !FBuffer.empty();
}

void TBorderBuffer::ClipIt() {
  // The shape's stored rectangle is not trusted to say that it lies inside
  // the visible region: a stale or damaged one would let far pixels past.
  // The points themselves decide; a shape wholly inside costs one scan.
  const int32_t minX = PixelOf(FClipRect.left);
  const int32_t minY = PixelOf(FClipRect.top);
  const int32_t maxX = PixelOf(FClipRect.right);
  const int32_t maxY = PixelOf(FClipRect.bottom);
  // One pass over the points decides whether clipping is needed at all; an empty buffer counts as
  // inside and is left untouched.
  const bool inside = std::all_of(FBuffer.begin(), FBuffer.end(), [&](const TPagePoint& p) {
    return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
  });
  if (inside) return;
  // The clipper is created once and reset for later shapes, so repeated drawing reuses it.
  if (!FClipper)
    FClipper = std::make_unique<TOrezavacPloch>(FClipRect, FBuffer);
  else
    FClipper->Reset(FClipRect, FBuffer);
  FClipper->Orezavej();
  const auto result = FClipper->Result();
  // The clipped result replaces the buffer, and FPointNo is updated to match; the clipped ring may
  // be shorter than the minimum, which BuildRing checks afterwards.
  FBuffer.assign(result.begin(), result.end());
  FPointNo = static_cast<int32_t>(FBuffer.size());
}

const platform::Path& TBorderBuffer::GetPath() {
  if (!FPath) FPath = std::make_unique<platform::Path>();
  // The cached path is cleared and rebuilt on each call, so a reference from an earlier call now
  // shows the current buffer.
  FPath->clear();
  for (const TPagePoint& p : FBuffer) FPath->points.push_back(ToPixel(p));
  // An empty buffer yields a path with no points and no ring at all, rather than a ring of length
  // 0.
  if (!FBuffer.empty()) FPath->ringLengths.push_back(static_cast<int32_t>(FBuffer.size()));
  return *FPath;
}

// ---- TDevice ----------------------------------------------------------------------

TDevice::TDevice() {
  // The page is made first, so EnsureProjection finds it and links the new projection to it.
  EnsurePage();
  EnsureProjection();
}

T_Page* TDevice::EnsurePage() {
  if (T_Page* page = FPage.get()) return page;
  auto* page = AddElement(Create<T_Page>());
  FPage = page;
  // If the projection already exists, a newly created page is linked to it here; whichever of the
  // two is created second makes the link.
  if (TPageProjection* projection = FProjection.get()) projection->SetPage(page);
  return page;
}

TPageProjection* TDevice::EnsureProjection() {
  if (TPageProjection* projection = FProjection.get()) return projection;
  auto* projection = AddElement(Create<TPageProjection>());
  FProjection = projection;
  if (T_Page* page = FPage.get()) projection->SetPage(page);
  return projection;
}

// The base class draws nothing: getters return default values or 0, setters and drawing calls
// ignore their arguments, and PrepareForPolyPolygon reports failure.
platform::Brush TDevice::GetBrush() {
  return {};
}
platform::Font TDevice::GetFont() {
  return {};
}
platform::Stroke TDevice::GetPen() {
  return {};
}
uint32_t TDevice::GetPixel(int32_t, int32_t) {
  return 0;
}
void TDevice::SetBrush(const platform::Brush&) {}
void TDevice::SetFont(const platform::Font&) {}
void TDevice::SetPen(const platform::Stroke&) {}
void TDevice::SetPenWidth(double) {}
void TDevice::SetPixel(int32_t, int32_t, uint32_t) {}
void TDevice::SetCaption(const QString&) {}
uint32_t TDevice::GetTextColor() {
  return 0;
}
void TDevice::SetTextColor(uint32_t) {}
void TDevice::TransparencyBegin() {}
void TDevice::TransparencyEnd() {}
void TDevice::FillRect(const TDoubleRect&) {}
void TDevice::FrameRect(const TDoubleRect&) {}
void TDevice::BeginScene() {}
void TDevice::EndScene() {}
void TDevice::SetTextOrientation(double) {}
void TDevice::LineTo(double, double) {}
void TDevice::MoveTo(double, double) {}
void TDevice::LineToDevice(int32_t, int32_t) {}
void TDevice::MoveToDevice(int32_t, int32_t) {}
bool TDevice::PrepareForPolyPolygon(TRectEntity*) {
  return false;
}
void TDevice::PolygonsToPath(std::span<const TPagePoint>, std::span<const int32_t>,
                             platform::Path&) {}
void TDevice::Polygons(std::span<const TPagePoint>, std::span<const int32_t>) {}
void TDevice::Polyline(TRectEntity*) {}
void TDevice::Polygon(TRectEntity*) {}
void TDevice::PolyPolygon(TRectEntity*) {}
void TDevice::Rectangle(double, double, double, double) {}
void TDevice::TextOut(double, double, const QString&) {}
void TDevice::TextOutDevice(int32_t, int32_t, const QString&) {}
int32_t TDevice::TextHeight(const QString&) {
  return 0;
}
int32_t TDevice::TextWidth(const QString&) {
  return 0;
}
double TDevice::TextModelHeight(const QString&) {
  return 0.0;
}
double TDevice::TextModelWidth(const QString&) {
  return 0.0;
}
void TDevice::Draw(double, double, const platform::Bitmap&) {}
void TDevice::StretchDraw(double, double, double, double, const platform::Bitmap&) {}
void TDevice::DrawDevice(int32_t, int32_t, const platform::Bitmap&) {}
void TDevice::StretchDrawDevice(int32_t, int32_t, int32_t, int32_t, const platform::Bitmap&) {}
void TDevice::Close() {}

void TDevice::DoAction(const QString& action) {
  // Upper-casing makes the match case-insensitive; an unknown action is ignored without any
  // message.
  const QString a = action.toUpper();
  // Only std::exception failures are caught and shown; other exceptions propagate to the caller.
  try {
    if (a == u"ADJUST") {
      Adjust();
    } else if (a == u"CLEAR") {
      Clear();
    } else if (a == u"CLOSE") {
      Close();
    } else if (a == u"RESET") {
      Reset();
    }
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("Device \"") + GetName() + QStringLiteral("\"\r\n") +
                QString::fromUtf8(e.what()));
  }
}

double TDevice::GetRealWidth() const {
  const T_Page* page = GetPage();
  // The negated comparison also rejects a NaN resolution. For example, a page 1066 pixels wide at
  // 5333 pixels per metre is about 0.2 m wide.
  if (page == nullptr || !(page->GetHRes() > 0.0)) return 0.0;
  return page->GetWidth() / page->GetHRes();
}

double TDevice::GetRealHeight() const {
  const T_Page* page = GetPage();
  if (page == nullptr || !(page->GetVRes() > 0.0)) return 0.0;
  return page->GetHeight() / page->GetVRes();
}

TDoubleCoord TDevice::TransformIn(double x, double y) const {
  const TProjection* p = GetProjection();
  // An angle of exactly 0 returns the point unchanged, which skips the trigonometry on the common
  // path.
  if (p == nullptr || p->FAngle == 0.0) return {x, y};
  const double dx = x - p->FRotateCenter_X;
  const double dy = y - p->FRotateCenter_Y;
  const double r = std::hypot(dx, dy);
  // The bearing, clockwise from the Y axis.
  const double b = ATan2M(dy, dx);
  // With the angle at 0 this rebuilds the original point, since x = r·sin(b) and y = r·cos(b);
  // adding FAngle to the bearing rotates the point clockwise about the centre, so a point of
  // bearing 0 at angle π/2 moves onto the X direction.
  return {p->FRotateCenter_X + r * std::sin(p->FAngle + b),
          p->FRotateCenter_Y + r * std::cos(p->FAngle + b)};
}

TDoubleCoord TDevice::TransformOut(double x, double y) const {
  const TProjection* p = GetProjection();
  if (p == nullptr || p->FAngle == 0.0) return {x, y};
  const double dx = x - p->FRotateCenter_X;
  const double dy = y - p->FRotateCenter_Y;
  const double r = std::hypot(dx, dy);
  const double b = ATan2M(dy, dx);
  // Subtracting the angle undoes TransformIn, turning the point back anticlockwise by the same
  // amount.
  return {p->FRotateCenter_X + r * std::sin(b - p->FAngle),
          p->FRotateCenter_Y + r * std::cos(b - p->FAngle)};
}

// ---- TCanvasDevice ------------------------------------------------------------------

void TCanvasDevice::SetCanvas(platform::Canvas* canvas) {
  FCanvas = canvas;
  // A null canvas only clears the pointer; the page keeps the size it had.
  if (canvas != nullptr && !FNoPageSetup) SetupPage();
}

void TCanvasDevice::SetupPage() {
  if (FCanvas == nullptr) return;
  T_Page* page = EnsurePage();
  const int w = FCanvas->width();
  const int h = FCanvas->height();
  // The page and its clip region both take the canvas's full pixel size.
  page->SetRect(0, 0, w, h);
  page->SetClipRegion({0.0F, 0.0F, static_cast<float>(w), static_cast<float>(h)});
  page->SetResolution(kPageResolution, kPageResolution);
  TPageProjection* projection = EnsureProjection();
  // The projection keeps its own centre and scale and is recomputed against the resized page, so
  // the view stays centred after a resize.
  projection->ChangeProjection(projection->FCenterPoint, projection->FScale, page);
}

void TCanvasDevice::Adjust() {
  SetupPage();
}

platform::Brush TCanvasDevice::GetBrush() {
  return FCanvas != nullptr ? FCanvas->brush() : platform::Brush{};
}

platform::Font TCanvasDevice::GetFont() {
  return FCanvas != nullptr ? FCanvas->font() : platform::Font{};
}

platform::Stroke TCanvasDevice::GetPen() {
  return FCanvas != nullptr ? FCanvas->stroke() : platform::Stroke{};
}

void TCanvasDevice::SetBrush(const platform::Brush& brush) {
  if (FCanvas != nullptr) FCanvas->setBrush(brush);
}

void TCanvasDevice::SetFont(const platform::Font& font) {
  if (FCanvas != nullptr) FCanvas->setFont(font);
}

void TCanvasDevice::SetPen(const platform::Stroke& pen) {
  if (FCanvas != nullptr) FCanvas->setStroke(pen);
}

void TCanvasDevice::SetPenWidth(double width) {
  if (FCanvas == nullptr) return;
  platform::Stroke s = FCanvas->stroke();
  const TPageProjection* projection = GetProjection();
  // Converts the model width to pixels; without a projection this gives 0, which the next line
  // raises to 1.
  const int32_t pixels = projection != nullptr ? projection->GetPageLengthHoriz1(width) : 0;
  // A hairline never disappears: any width that maps below 1 pixel is drawn 1 pixel thick.
  s.thickness = static_cast<float>(std::max<int32_t>(pixels, 1));
  FCanvas->setStroke(s);
}

uint32_t TCanvasDevice::GetTextColor() {
  // The text colour is the brush colour, so setting it also changes the colour of later fills.
  return FCanvas != nullptr ? FCanvas->brush().color : 0;
}

void TCanvasDevice::SetTextColor(uint32_t color) {
  if (FCanvas == nullptr) return;
  platform::Brush b = FCanvas->brush();
  b.color = color;
  FCanvas->setBrush(b);
}

void TCanvasDevice::Clear() {
  if (FCanvas == nullptr) return;
  const T_Page* page = GetPage();
  const uint32_t color = page != nullptr ? page->FColor : 0;
  // A clipping page clears only its clip region, leaving the rest of the canvas as it is;
  // otherwise the whole canvas takes the page colour.
  if (page != nullptr && page->FClipping) {
    FCanvas->clearRect(ToPixelRect(page->FClipRegion), color);
  } else {
    FCanvas->clear(color);
  }
}

void TCanvasDevice::BeginScene() {
  if (FCanvas != nullptr) FCanvas->beginScene();
}

void TCanvasDevice::EndScene() {
  if (FCanvas != nullptr) FCanvas->endScene();
}

void TCanvasDevice::FillRect(const TDoubleRect& rect) {
  const TPageProjection* projection = GetProjection();
  if (FCanvas == nullptr || projection == nullptr) return;
  // Fills at the device's opacity; unlike MoveTo and LineTo, the rectangle is not rotated by
  // TransformIn.
  FCanvas->fillRect(
      ToPixelRect(projection->GetPageRect(rect.MinX, rect.MinY, rect.MaxX, rect.MaxY)), FOpacity);
}

void TCanvasDevice::FrameRect(const TDoubleRect& rect) {
  const TPageProjection* projection = GetProjection();
  if (FCanvas == nullptr || projection == nullptr) return;
  FCanvas->strokeRect(
      ToPixelRect(projection->GetPageRect(rect.MinX, rect.MinY, rect.MaxX, rect.MaxY)), FOpacity);
}

void TCanvasDevice::Rectangle(double x1, double y1, double x2, double y2) {
  const TPageProjection* projection = GetProjection();
  if (FCanvas == nullptr || projection == nullptr) return;
  // Corners may come in either order: (5, 1, 2, 4) is drawn as (2, 1, 5, 4). The rectangle is
  // filled and then framed with the current brush and pen.
  const platform::PixelRect r = ToPixelRect(projection->GetPageRect(
      std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
  FCanvas->fillRect(r, FOpacity);
  FCanvas->strokeRect(r, FOpacity);
}

void TCanvasDevice::MoveTo(double x, double y) {
  const TPageProjection* projection = GetProjection();
  if (projection == nullptr) return;
  // Rotated first, so pen positions match the rotated shapes drawn by BuildRing.
  const TDoubleCoord p = TransformIn(x, y);
  ox = projection->GetPageX(p.X);
  oy = projection->GetPageY(p.Y);
}

void TCanvasDevice::LineTo(double x, double y) {
  const TPageProjection* projection = GetProjection();
  if (projection == nullptr) return;
  const TDoubleCoord p = TransformIn(x, y);
  const TPagePoint to{projection->GetPageX(p.X), projection->GetPageY(p.Y)};
  const TPagePoint from{ox, oy};
  // A segment that projects to a single pixel draws nothing, and the pen already stands there, so
  // nothing needs updating.
  if (to == from) return;
  const T_Page* page = GetPage();
  if (FCanvas != nullptr && page != nullptr) {
    if (!page->FClipping) {
      FCanvas->drawLine(ToPixel(from), ToPixel(to), 1.0F);
    } else {
      // When the relation is neither fully inside nor clipped, nothing is drawn, but the pen still
      // moves below.
      const TRegionLine relation = RelRegionLine(page->FClipRegion, from, to);
      if (relation.FullyInside) {
        FCanvas->drawLine(ToPixel(from), ToPixel(to), 1.0F);
      } else if (relation.Clipped) {
        const TClipResult clipped = ClipLine(page->FClipRegion, from, to);
        if (clipped.Visible) FCanvas->drawLine(ToPixel(clipped.P1), ToPixel(clipped.P2), 1.0F);
      }
    }
  }
  ox = to.x;
  oy = to.y;
}

void TCanvasDevice::LineToDevice(int32_t x, int32_t y) {
  // Device coordinates skip rotation, projection and clipping, and use the device opacity.
  if (FCanvas != nullptr) FCanvas->drawLine({ox, oy}, {x, y}, FOpacity);
  ox = x;
  oy = y;
}

void TCanvasDevice::MoveToDevice(int32_t x, int32_t y) {
  ox = x;
  oy = y;
}

TBorderBuffer& TCanvasDevice::Buffer() {
  // Created on first use and owned by the device; the same buffer serves every shape, so its
  // contents are valid only until the next BuildRing.
  if (!FBorderBuffer) FBorderBuffer = Create<TBorderBuffer>();
  return *FBorderBuffer;
}

bool TCanvasDevice::BuildRing(TRectEntity* shape, int minPoints) {
  TPageProjection* projection = GetProjection();
  const T_Page* page = GetPage();
  if (shape == nullptr || projection == nullptr || page == nullptr) return false;
  TBorderBuffer& buffer = Buffer();
  buffer.SetProjection(projection);
  buffer.FMinPointNo = minPoints;
  // The buffer clips against the page clip region and keeps that region's model rectangle as its
  // own bounds.
  buffer.FClipRect = page->FClipRegion;
  const TPageRect& clip = page->FClipRegion;
  buffer.SetDoubleRect(projection->GetModelRect(clip.left, clip.top, clip.right, clip.bottom));
  bool ok = false;
  // A rotated view copies the rotated vertices into FRotated, which is reused between calls, and
  // goes through SetVertices, so FRectEntity is not set on this path.
  if (projection->FAngle != 0.0) {
    // A rotated copy of the vertices.
    FRotated.clear();
    for (TElement* child : shape->Elements()) {
      const auto* c = AsCoordinate(child);
      if (c == nullptr) continue;
      const TDoubleCoord r = TransformIn(c->FX, c->FY);
      FRotated.push_back(r);
    }
    ok = buffer.SetVertices(FRotated);
  } else {
    ok = buffer.SetEntity(shape);
  }
  // When the projection or limit checks fail, the buffer is empty and the shape is skipped before
  // any clipping work.
  if (!ok) return false;
  buffer.ClipIt();
  // Checked again because clipping can shrink the ring below the minimum.
  return static_cast<int>(buffer.FBuffer.size()) >= minPoints;
}

void TCanvasDevice::Polyline(TRectEntity* shape) {
  // A line needs at least 2 points; Polygon below needs 3.
  if (FCanvas == nullptr || !BuildRing(shape, 2)) return;
  FCanvas->strokePath(Buffer().GetPath(), FOpacity);
}

void TCanvasDevice::Polygon(TRectEntity* shape) {
  if (FCanvas == nullptr || !BuildRing(shape, 3)) return;
  FCanvas->fillPath(Buffer().GetPath(), FOpacity);
}

bool TCanvasDevice::PrepareForPolyPolygon(TRectEntity* area) {
  FRingPoints.clear();
  FRingLengths.clear();
  if (!BuildRing(area, 3)) return false;
  const auto append = [this] {
    const std::vector<TPagePoint>& ring = Buffer().FBuffer;
    // Each ring is copied out at once because the next BuildRing overwrites the shared buffer.
    FRingPoints.insert(FRingPoints.end(), ring.begin(), ring.end());
    FRingLengths.push_back(static_cast<int32_t>(ring.size()));
  };
  // The outer ring always comes first; a hole whose ring comes out empty is skipped, so
  // FRingLengths can hold fewer entries than the area has holes.
  append();
  if (TEntity* holes = HolesOf(area)) {
    for (TElement* e : holes->Elements()) {
      auto* hole = dynamic_cast<TRectEntity*>(e);
      if (hole != nullptr && BuildRing(hole, 3)) append();
    }
  }
  return true;
}

void TCanvasDevice::PolygonsToPath(std::span<const TPagePoint> points,
                                   std::span<const int32_t> lengths, platform::Path& path) {
  path.clear();
  path.points.reserve(points.size());
  size_t start = 0;
  for (const int32_t length : lengths) {
    // Rings of non-positive length are skipped. With 7 points, lengths {4, 0, 3} give rings of 4
    // and 3 points; with lengths {4, 5} only the first ring fits, and the loop stops at the
    // second.
    if (length <= 0) continue;
    const auto n = static_cast<size_t>(length);
    if (start + n > points.size()) break;
    for (size_t i = 0; i < n; ++i) path.points.push_back(ToPixel(points[start + i]));
    path.ringLengths.push_back(length);
    start += n;
  }
}

void TCanvasDevice::Polygons(std::span<const TPagePoint> points, std::span<const int32_t> lengths) {
  if (FCanvas == nullptr) return;
  PolygonsToPath(points, lengths, FPath);
  // Fills at opacity 1, and skips the canvas call when no ring survived.
  if (!FPath.empty()) FCanvas->fillPath(FPath, 1.0F);
}

void TCanvasDevice::PolyPolygon(TRectEntity* area) {
  if (FCanvas == nullptr || area == nullptr) return;
  TEntity* holes = HolesOf(area);
  // Without holes, the single-ring Polygon path is used, which needs no ring concatenation.
  if (holes == nullptr || holes->ElementsCount() == 0) {
    Polygon(area);
    return;
  }
  if (!PrepareForPolyPolygon(area)) return;
  PolygonsToPath(FRingPoints, FRingLengths, FPath);
  FCanvas->fillPath(FPath, FOpacity);
}

int32_t TCanvasDevice::TextHeight(const QString&) {
  // The device answers 1 whatever the text; TextModelHeight measures.
  return 1;
}

int32_t TCanvasDevice::TextWidth(const QString& text) {
  // The canvas width is turned into whole pixels by PixelOf.
  return FCanvas != nullptr ? PixelOf(FCanvas->textWidth(text)) : 0;
}

double TCanvasDevice::TextModelHeight(const QString& text) {
  const TPageProjection* projection = GetProjection();
  if (FCanvas == nullptr || projection == nullptr) return 0.0;
  // The canvas measure is scaled by the projection's UniMult; 0 without a canvas or projection.
  return FCanvas->textHeight(text) * projection->UniMult;
}

double TCanvasDevice::TextModelWidth(const QString& text) {
  const TPageProjection* projection = GetProjection();
  if (FCanvas == nullptr || projection == nullptr) return 0.0;
  return FCanvas->textWidth(text) * projection->UniMult;
}

void TCanvasDevice::Draw(double x, double y, const platform::Bitmap& bitmap) {
  const TPageProjection* projection = GetProjection();
  if (FCanvas == nullptr || projection == nullptr) return;
  const auto left = static_cast<float>(projection->GetPageX(x));
  const auto top = static_cast<float>(projection->GetPageY(y));
  const auto w = static_cast<float>(bitmap.width());
  const auto h = static_cast<float>(bitmap.height());
  // Drawn at its natural pixel size, with its top-left corner at the projected point and at
  // opacity 1.
  FCanvas->drawBitmap(bitmap, {0.0F, 0.0F, w, h}, {left, top, left + w, top + h}, 1.0F);
}

void TCanvasDevice::StretchDraw(double x, double y, double w, double h,
                                const platform::Bitmap& bitmap) {
  const TPageProjection* projection = GetProjection();
  if (FCanvas == nullptr || projection == nullptr) return;
  // Both corners are projected, so bitmaps laid edge to edge in the model
  // (tiles) meet edge to edge on the page, without one-pixel seams.
  const platform::PixelRect target{static_cast<float>(projection->GetPageX(x)),
                                   static_cast<float>(projection->GetPageY(y)),
                                   static_cast<float>(projection->GetPageX(x + w)),
                                   static_cast<float>(projection->GetPageY(y - h))};
  FCanvas->drawBitmap(
      bitmap, {0.0F, 0.0F, static_cast<float>(bitmap.width()), static_cast<float>(bitmap.height())},
      target, 1.0F);
}

void TCanvasDevice::DrawDevice(int32_t x, int32_t y, const platform::Bitmap& bitmap) {
  if (FCanvas == nullptr) return;
  const auto w = static_cast<float>(bitmap.width());
  const auto h = static_cast<float>(bitmap.height());
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  // Natural size at device pixels, drawn at the device opacity.
  FCanvas->drawBitmap(bitmap, {0.0F, 0.0F, w, h}, {fx, fy, fx + w, fy + h}, FOpacity);
}

void TCanvasDevice::StretchDrawDevice(int32_t x, int32_t y, int32_t w, int32_t h,
                                      const platform::Bitmap& bitmap) {
  if (FCanvas == nullptr) return;
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  FCanvas->drawBitmap(
      bitmap, {0.0F, 0.0F, static_cast<float>(bitmap.width()), static_cast<float>(bitmap.height())},
      {fx, fy, fx + static_cast<float>(w), fy + static_cast<float>(h)}, FOpacity);
}

namespace {
// `vertexOf` gives a vertex of the list, or null for an entry that is none.
template <class Vertices, class VertexOf>
void FillPageBuffer(const TPageProjection* projection, const Vertices& vertices, VertexOf vertexOf,
                    std::vector<TPagePoint>& buffer) {
  buffer.clear();
  // Uses >= where TBorderBuffer uses >, so exactly 312 500 entries already give an empty buffer;
  // for a shape the count includes children that are not vertices.
  if (projection == nullptr || vertices.size() >= static_cast<size_t>(kMaxDrawnVertices)) return;
  // Each coordinate is clamped separately, so far pixels collapse onto the limit: (40000, 5) and
  // (50000, 5) both become (32000, 5), and the second is then dropped as a repeat.
  const auto held = [](int32_t v) { return std::clamp(v, -kFillBufferLimit, kFillBufferLimit); };
  for (const auto& entry : vertices) {
    const std::optional<TDoubleCoord> v = vertexOf(entry);
    if (!v || !FiniteCoord(v->X, v->Y)) continue;
    const TPagePoint p{held(projection->GetPageX(v->X)), held(projection->GetPageY(v->Y))};
    if (!buffer.empty() && buffer.back() == p) continue;
    buffer.push_back(p);
  }
}
}  // namespace

void TCanvasDevice::FillBuffer(TRectEntity* shape, std::vector<TPagePoint>& buffer) {
  // Cleared here too, because a null shape never reaches FillPageBuffer, which would otherwise
  // clear it.
  buffer.clear();
  if (shape == nullptr) return;
  FillPageBuffer(
      GetProjection(), shape->Elements(),
      [](TElement* child) -> std::optional<TDoubleCoord> {
        // Non-coordinate children give no vertex and are skipped, but they still count toward the
        // size limit.
        const auto* c = AsCoordinate(child);
        if (c == nullptr) return std::nullopt;
        return TDoubleCoord{c->FX, c->FY};
      },
      buffer);
}

void TCanvasDevice::FillBuffer(std::span<const TDoubleCoord> vertices,
                               std::vector<TPagePoint>& buffer) {
  FillPageBuffer(
      GetProjection(), vertices,
      [](const TDoubleCoord& v) -> std::optional<TDoubleCoord> { return v; }, buffer);
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TBorderBuffer, "E_device", b) {
  using B = TBorderBuffer;
  // Projection and RectEntity have setters but no getters; BufferSize and PointNo are read-only;
  // MinPointNo is read and written directly through its field.
  b.prop("Projection", nullptr, &B::SetProjection)
      .never()
      .prop("RectEntity", nullptr, &B::SetRectEntity)
      .never()
      .prop("BufferSize", &B::FBufferSize, nullptr)
      .never()
      .prop("PointNo", &B::FPointNo, nullptr)
      .never()
      .prop("MinPointNo", &B::FMinPointNo, &B::FMinPointNo);
}

VELMO_DEFINE_CLASS(TDevice, "E_device", b) {}

VELMO_DEFINE_CLASS(TCanvasDevice, "E_device", b) {}

}  // namespace velmo
