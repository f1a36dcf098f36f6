#include "geometry/LabelPlacer.h"

#include "framework/ClassBuilder.h"
#include "framework/TextUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo {

namespace {

constexpr int32_t kPageSizes[] = {500, 1000, 5000, 10000};
constexpr int32_t kMinPageSize = 500;
constexpr double kPlacerResolution = 200000.0 / 25.4;  // pixels per metre

// The two smallest crossing abscissae seen so far and their count.
struct CrossingSink {
  TRayCrossings r;
  void add(double x) {
    ++r.Count;
    if (x < r.X1) {
      r.X2 = r.X1;
      r.X1 = x;
    } else if (x < r.X2) {
      r.X2 = x;
    }
  }
};

// Where the edge a-b meets the ray's line: exact at an end lying on it.
double CrossingX(TDoubleCoord a, TDoubleCoord b, double y) {
  if (a.Y == y) return a.X;
  if (b.Y == y) return b.X;
  return a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
}

// The crossings of one ring, counted exactly as the point-in-polygon test
// counts them (runs of vertices on the ray included) but without its
// boundary shortcut, each with its abscissa. A run counts at the vertex
// where the ring leaves it.
void RingCrossings(std::span<const TDoubleCoord> ring, TDoubleCoord point, CrossingSink& sink) {
  const int count = static_cast<int>(ring.size());
  if (count < 3) return;
  const auto onRay = [&point](const TDoubleCoord& c) { return c.Y == point.Y && c.X >= point.X; };
  const auto above = [&point](const TDoubleCoord& c) { return c.Y > point.Y; };

  const TDoubleCoord first = ring[0];
  const bool firstOnRay = onRay(first);
  bool runOpen = firstOnRay;
  bool startRunOpen = firstOnRay;
  bool runFromAbove = false;
  bool haveExit = false;
  bool exitAbove = false;
  double exitX = first.X;
  bool haveBeforeStart = false;
  bool beforeStartAbove = false;

  TDoubleCoord prev = first;
  for (int i = 1; i <= count; ++i) {
    const TDoubleCoord cur = i < count ? ring[static_cast<size_t>(i)] : first;
    const double loY = std::min(prev.Y, cur.Y);
    const double hiY = std::max(prev.Y, cur.Y);
    if ((point.Y < loY && !(loY - point.Y < detail::kBoxSlack)) ||
        (point.Y > hiY && !(point.Y - hiY < detail::kBoxSlack))) {
      runOpen = false;
      if (firstOnRay) {
        haveBeforeStart = true;
        beforeStartAbove = above(cur);
      }
      prev = cur;
      continue;
    }
    const bool curOnRay = onRay(cur);
    const bool cannotCross = (prev.X < point.X && cur.X < point.X) ||
                             (prev.Y > point.Y && cur.Y > point.Y) ||
                             (prev.Y < point.Y && cur.Y < point.Y);
    if (cannotCross) {
      runOpen = false;
    } else {
      bool crossing = detail::RayCrossesEdge(prev, cur, point);
      if (curOnRay) {
        crossing = false;
        if (!runOpen) {
          runOpen = true;
          runFromAbove = above(prev);
        }
      } else if (runOpen) {
        runOpen = false;
        if (startRunOpen) {
          startRunOpen = false;
          haveExit = true;
          exitAbove = above(cur);
          exitX = prev.X;
          crossing = false;
        } else if (above(cur) == runFromAbove) {
          crossing = false;
        }
      }
      if (crossing) sink.add(CrossingX(prev, cur, point.Y));
    }
    if (firstOnRay && !curOnRay) {
      haveBeforeStart = true;
      beforeStartAbove = above(cur);
    }
    prev = cur;
  }
  if (haveExit && haveBeforeStart && exitAbove != beforeStartAbove) sink.add(exitX);
}

std::vector<TDoubleCoord> Vertices(TRectEntity* shape) {
  std::vector<TDoubleCoord> ring;
  if (shape == nullptr) return ring;
  for (TElement* e : shape->Elements()) {
    if (const auto* c = dynamic_cast<const T2DCoordinate*>(e)) ring.push_back({c->FX, c->FY});
  }
  return ring;
}

// The outline of an area as a plain copy of it would hold it, read in place
// (a line-built area walks its lines).
std::vector<TDoubleCoord> Outline(TAreaElement* area) {
  if (auto* lineArea = ClassCast<TPolyLineAreaElement>(area)) return lineArea->OutlineVertices();
  return Vertices(area);
}

}  // namespace

TRayCrossings Nearest2PointsRight(TRectEntity* polygon, double x, double y) {
  CrossingSink sink;
  RingCrossings(Vertices(polygon), {x, y}, sink);
  return sink.r;
}

TRayCrossings Nearest2PointsRightWithHoles(TAreaElement* area, double x, double y) {
  CrossingSink sink;
  if (area == nullptr) return sink.r;
  RingCrossings(Outline(area), {x, y}, sink);
  if (THolesEntity* holes = area->Holes()) {
    for (TElement* e : holes->Elements()) {
      auto* hole = ClassCast<TAreaElement>(e);
      // A multi-area has no ring of its own (and a plain copy of an area
      // leaves such holes out).
      if (hole == nullptr || hole == area || ClassCast<TMultiAreaElement>(hole) != nullptr)
        continue;
      RingCrossings(Outline(hole), {x, y}, sink);
    }
  }
  return sink.r;
}

// ---- TIntegerPolygon, TPolygonList ------------------------------------------------

TIntegerPolygon::TIntegerPolygon(std::vector<TPagePoint> points)
    : FCount(static_cast<int32_t>(points.size())),
      FSize(static_cast<int32_t>(points.size())),
      FPoints(std::move(points)) {}

int TPolygonList::GetPointsCount() {
  int sum = 0;
  for (TElement* e : Elements()) {
    if (const auto* p = dynamic_cast<const TIntegerPolygon*>(e)) sum += p->FCount;
  }
  return sum;
}

// ---- TAnalArea ---------------------------------------------------------------------

void TAnalArea::UvodniZpracovaniPolyHranice(TPolygonList* polygons) {
  FHranice.clear();
  FLowestRow = std::numeric_limits<int32_t>::max();
  int32_t topRow = std::numeric_limits<int32_t>::min();
  if (polygons == nullptr) return;
  // The records in the order of the edges; sorted by upper row below.
  std::vector<THrana>& records = FNetridene;
  records.clear();
  for (TElement* e : polygons->Elements()) {
    const auto* polygon = dynamic_cast<const TIntegerPolygon*>(e);
    if (polygon == nullptr) continue;
    const std::vector<TPagePoint>& v = polygon->FPoints;
    const size_t n = std::min(v.size(), static_cast<size_t>(std::max(polygon->FCount, 0)));
    for (size_t i = 0; i < n; ++i) FLowestRow = std::min(FLowestRow, v[i].y);
    // Edges taken cyclically, starting with the one from the last vertex
    // to the first.
    for (size_t i = 0; i < n; ++i) {
      const TPagePoint a = v[i == 0 ? n - 1 : i - 1];
      const TPagePoint b = v[i];
      if (a.y == b.y) continue;
      // The row of the next vertex after b whose row differs from b's.
      int32_t y3 = b.y;
      for (size_t k = 1, j = i + 1; k < n; ++k, ++j) {
        if (j == n) j = 0;
        if (v[j].y != b.y) {
          y3 = v[j].y;
          break;
        }
      }
      const double s = (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
      // A vertex the boundary passes straight through belongs to one edge
      // only: this edge stops a row short of it.
      double endX = b.x;
      int32_t endY = b.y;
      if (a.y < b.y && b.y < y3) {
        endY = b.y - 1;
        endX = b.x - s;
      } else if (a.y > b.y && b.y > y3) {
        endY = b.y + 1;
        endX = b.x + s;
      }
      THrana h;
      const bool startIsUpper = a.y >= endY;
      h.Radek = startIsUpper ? a.y : endY;
      h.X1000 = PixelOf((startIsUpper ? static_cast<double>(a.x) : endX) * 1000.0);
      h.Zbyva = PixelOf(std::abs(static_cast<double>(endY) - a.y) + 1.0);
      h.Krok1000 = PixelOf(s * 1000.0);
      topRow = std::max(topRow, h.Radek);
      records.push_back(h);
    }
  }
  if (records.empty()) return;
  // Largest upper row first, each record behind the earlier ones of the
  // same row: the order that inserting them one by one, each after its
  // equals, gives. A counting sort over the rows keeps it linear.
  const int64_t lowest = std::min<int64_t>(FLowestRow, topRow);
  const int64_t span = static_cast<int64_t>(topRow) - lowest + 1;
  if (span > static_cast<int64_t>(8 * records.size() + 65536)) {
    FHranice = records;
    std::stable_sort(FHranice.begin(), FHranice.end(),
                     [](const THrana& x, const THrana& y) { return x.Radek > y.Radek; });
    return;
  }
  std::vector<int32_t>& start = FRadky;
  start.assign(static_cast<size_t>(span) + 1, 0);
  for (const THrana& h : records) ++start[static_cast<size_t>(topRow - h.Radek) + 1];
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  FHranice.resize(records.size());
  for (const THrana& h : records) {
    FHranice[static_cast<size_t>(start[static_cast<size_t>(topRow - h.Radek)]++)] = h;
  }
}

void TAnalArea::AktualizujSeznamHran(int32_t row) {
  while (FPosledniHrana < FHranice.size() && FHranice[FPosledniHrana].Radek >= row)
    ++FPosledniHrana;
  while (FPrvniHrana < FPosledniHrana && FHranice[FPrvniHrana].Zbyva <= 0) ++FPrvniHrana;
}

void TAnalArea::UpravHranu(THrana& h, int64_t rows) {
  const int64_t steps = std::min<int64_t>(std::max(h.Zbyva, 0), rows);
  h.Zbyva -= static_cast<int32_t>(steps);
  // Saturating: a steep edge followed over many rows must not wrap.
  h.X1000 = static_cast<int32_t>(std::clamp<int64_t>(
      static_cast<int64_t>(h.X1000) - steps * h.Krok1000, std::numeric_limits<int32_t>::min(),
      std::numeric_limits<int32_t>::max()));
}

void TAnalArea::NalezniPrusecikyY() {
  // The active records with rows remaining, sorted by X (insertion sort,
  // so records of equal X keep their order). Finished records between them
  // take no part in the spans and are left where they are.
  FPruseciky.clear();
  for (size_t i = FPrvniHrana; i < FPosledniHrana; ++i) {
    if (FHranice[i].Zbyva > 0) FPruseciky.push_back(FHranice[i].X1000);
  }
  for (size_t i = 1; i < FPruseciky.size(); ++i) {
    const int32_t x = FPruseciky[i];
    size_t j = i;
    while (j > 0 && FPruseciky[j - 1] > x) {
      FPruseciky[j] = FPruseciky[j - 1];
      --j;
    }
    FPruseciky[j] = x;
  }
}

TPagePoint TAnalArea::FindCentroid(TPolygonList* polygons) {
  UvodniZpracovaniPolyHranice(polygons);
  if (FHranice.empty()) return {0, 0};
  const int32_t top = FHranice.front().Radek;
  const int32_t target =
      static_cast<int32_t>((static_cast<int64_t>(top) - FLowestRow) / 2) + FLowestRow;
  FPrvniHrana = 0;
  FPosledniHrana = 0;
  // Row by row from the top down to the target, every edge joins the active
  // records at its upper row and then moves one row (while it has rows
  // left) for each row above the target. Each edge above the target is
  // moved here by all those rows in one step, with the same result.
  for (; FPosledniHrana < FHranice.size() && FHranice[FPosledniHrana].Radek > target;
       ++FPosledniHrana) {
    THrana& h = FHranice[FPosledniHrana];
    UpravHranu(h, static_cast<int64_t>(h.Radek) - target);
  }
  AktualizujSeznamHran(target);
  NalezniPrusecikyY();

  // Inside spans between the first and second crossing, the third and
  // fourth, …; the widest wins (a later one only when strictly wider).
  int32_t bestX1 = 0;
  int32_t bestX2 = 0;
  bool haveBest = false;
  bool open = false;
  int32_t spanStart = 0;
  for (const int32_t x1000 : FPruseciky) {
    const int32_t x = x1000 / 1000;
    if (!open) {
      spanStart = x;
      open = true;
      continue;
    }
    open = false;
    if (!haveBest || static_cast<int64_t>(x) - spanStart > static_cast<int64_t>(bestX2) - bestX1) {
      bestX1 = spanStart;
      bestX2 = x;
      haveBest = true;
    }
  }
  return {static_cast<int32_t>(bestX1 + (static_cast<int64_t>(bestX2) - bestX1) / 2), target};
}

// ---- TAnalDevice -------------------------------------------------------------------

void TAnalDevice::SetupPage() {
  T_Page* page = EnsurePage();
  F_PageSize = std::max(F_PageSize, kMinPageSize);
  page->SetRect(0, 0, F_PageSize, F_PageSize);
  const auto size = static_cast<float>(F_PageSize);
  page->SetClipRegion({0.0F, 0.0F, size, size});
  page->SetResolution(kPlacerResolution, kPlacerResolution);
  TPageProjection* projection = EnsureProjection();
  projection->ChangeProjection(projection->FCenterPoint, projection->FScale, page);
}

// ---- TAreaPointPlacer -----------------------------------------------------------------

TAnalDevice* TAreaPointPlacer::GetDevice() {
  if (TAnalDevice* device = FDevice.get()) return device;
  auto* device = AddElement(Create<TAnalDevice>());
  FDevice = device;
  return device;
}

TPolygonList* TAreaPointPlacer::GetPolygonList() {
  if (TPolygonList* list = FPolygonList.get()) return list;
  auto* list = AddElement(Create<TPolygonList>());
  FPolygonList = list;
  return list;
}

TAnalArea* TAreaPointPlacer::GetAnalArea() {
  if (TAnalArea* area = FAnalArea.get()) return area;
  auto* area = AddElement(Create<TAnalArea>());
  FAnalArea = area;
  return area;
}

void TAreaPointPlacer::DoIt() {
  TTool::DoIt();
  TElement* input = GetInput();
  SetOutput(input);
  auto* area = dynamic_cast<TAreaElement*>(input);
  if (area == nullptr) return;
  try {
    SetPolygonPoint(area);
  } catch (const std::exception&) {
    area->SetAbsRefX(area->GetCenterX());
    area->SetAbsRefY(area->GetCenterY());
  }
}

void TAreaPointPlacer::CreateDevice(TAreaElement* area, int32_t pageSize) {
  TAnalDevice* device = GetDevice();
  device->F_PageSize = pageSize;
  device->SetupPage();
  device->GetProjection()->ChangeProjectionByRectangle(area->GetRect());
}

void TAreaPointPlacer::ReadRings(TAreaElement* area) {
  rings_.clear();
  rings_.push_back(Outline(area));
  if (THolesEntity* holes = area->Holes()) {
    for (TElement* e : holes->Elements()) {
      auto* hole = ClassCast<TAreaElement>(e);
      if (hole == nullptr || hole == area) continue;
      rings_.push_back(Outline(hole));
    }
  }
}

void TAreaPointPlacer::CreatePolygonList(TAreaElement* area) {
  FreePolygonList();
  TPolygonList* list = GetPolygonList();
  TAnalDevice* device = GetDevice();
  if (!keepRings_ || rings_.empty()) ReadRings(area);
  for (size_t i = 0; i < rings_.size(); ++i) {
    device->FillBuffer(rings_[i], FScratch);
    // The outline goes in even when empty; a hole only with vertices.
    if (i == 0 || !FScratch.empty()) list->AddElement(Create<TIntegerPolygon>(FScratch));
  }
}

void TAreaPointPlacer::FreePolygonList() {
  if (TPolygonList* list = FPolygonList.get()) list->FreeAll();
}

bool TAreaPointPlacer::TryToFindCentroid(TAreaElement* area, int32_t pageSize) {
  CreateDevice(area, pageSize);
  CreatePolygonList(area);
  const TPagePoint p = GetAnalArea()->FindCentroid(GetPolygonList());
  const TPageProjection* projection = GetDevice()->GetProjection();
  area->SetAbsRefX(projection->GetModelX(p.x));
  area->SetAbsRefY(projection->GetModelY(p.y));
  return area->XYIsInside(area->GetRefX(), area->GetRefY());
}

void TAreaPointPlacer::FallbackRay(TAreaElement* area) {
  area->SetLabelRelX(0.0);
  area->SetLabelRelY(0.5);
  bool placed = false;
  TRayCrossings r = Nearest2PointsRightWithHoles(area, area->GetRefX() - 1.0, area->GetRefY());
  if (r.Count >= 2 && r.Count % 2 == 0) {
    area->SetAbsRefX((r.X1 + r.X2) / 2.0);
    placed = true;
  } else {
    area->SetLabelRelY(0.3);
    r = Nearest2PointsRightWithHoles(area, area->GetRefX() - 1e10, area->GetRefY());
    if (r.Count >= 2 && r.Count % 2 == 0) {
      area->SetAbsRefX((r.X1 + r.X2) / 2.0);
      placed = true;
    }
  }
  if (placed && !area->XYIsInside(area->GetRefX(), area->GetRefY())) {
    PostTextMsg(tm::Protocol,
                QString::fromUtf16(kLabelPointFailure) + formatFloat(area->GetRefX()) +
                    QStringLiteral(" ; ") + formatFloat(area->GetRefY()),
                nullptr);
  }
}

void TAreaPointPlacer::SetPolygonPoint(TAreaElement* area) {
  // The reference point is written directly, so the rectangle stays.
  area->SetLabelRelX(0.0);
  area->SetLabelRelY(0.5);
  bool found = false;
  {
    rings_.clear();
    keepRings_ = true;
    struct Forget {
      TAreaPointPlacer& placer;
      ~Forget() {
        placer.keepRings_ = false;
        placer.rings_.clear();
      }
    } forget{*this};
    for (const int32_t size : kPageSizes) {
      if (TryToFindCentroid(area, size)) {
        found = true;
        break;
      }
    }
  }
  if (!found) FallbackRay(area);
  FreePolygonList();
}

// ---- TMultiAreaPointPlacer ----------------------------------------------------------------

void TMultiAreaPointPlacer::DoIt() {
  FProcessAreaCount = 0;
  if (dynamic_cast<TEntity*>(GetInput()) == nullptr) return;
  Owned<TAreaPointPlacer> placer = Create<TAreaPointPlacer>();
  FPointPlacer = placer.get();
  TRecursor::DoIt();
  FPointPlacer = nullptr;
}

bool TMultiAreaPointPlacer::QGoInside(TElement* element) {
  return TRecursor::QGoInside(element) && ClassCast<TPolyLineElement>(element) == nullptr;
}

bool TMultiAreaPointPlacer::QProcessBefore(TElement* element) {
  return ClassCast<TAreaElement>(element) != nullptr &&
         ClassCast<TMultiAreaElement>(element) == nullptr;
}

void TMultiAreaPointPlacer::Process(TElement* element) {
  TAreaPointPlacer* placer = FPointPlacer.get();
  if (placer == nullptr) return;
  try {
    placer->SetInput(element);
    placer->DoIt();
    ++FProcessAreaCount;
  } catch (const std::exception&) {
    // A single area that fails is passed over.
  }
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TIntegerPolygon, "T_applac", b) {}

VELMO_DEFINE_CLASS(TPolygonList, "T_applac", b) {}

VELMO_DEFINE_CLASS(TAnalArea, "T_applac", b) {}

VELMO_DEFINE_CLASS(TAnalDevice, "T_applac", b) {}

VELMO_DEFINE_CLASS(TAreaPointPlacer, "T_applac", b) {}

VELMO_DEFINE_CLASS(TMultiAreaPointPlacer, "T_applac", b) {}

}  // namespace velmo
