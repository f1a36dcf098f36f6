/*
 * Generates a synthetic forest unit on a grid of jittered rectangular cells. A wavy mask with
 * clearings decides which cells are forest. Straight rides cut the grid into compartment blocks,
 * which split into sub-compartment strips, stands and then stand groups of a few cells each; a few
 * groups are merged and a few get a round enclave. Builder::Build runs the steps in a fixed order,
 * since each reads the per-cell and draft vectors the previous ones filled. Each step draws from
 * its own random stream, and each edge's wavy vertices are seeded from the edge index and cached.
 * Neighbouring groups, and the boundary list, therefore share identical lines, which BuildModel
 * turns into the forest model and CollectBoundaries lists with their kinds.
 */
#include "DemoForest.h"

#include "DemoRandom.h"

#include "geometry/LabelPlacer.h"
#include "geometry/Wgs84.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <utility>

namespace velmo::demo {

namespace {

using Ring = std::vector<TDoubleCoord>;

constexpr double kPi = std::numbers::pi;
// Cell sides are drawn from 75 to 115 m and rounded to whole metres, so the grid lines fall on
// whole metres.
constexpr double kCellMin = 75.0;  // metres
constexpr double kCellMax = 115.0;

// Stream numbers of the independent random streams.
enum Stream : uint64_t {
  // Each step gets its own stream, so a change in the number of draws of one step leaves the
  // others' numbers unchanged. BuildModel uses kAttributes + 100, which is clear of these values.
  kWidths = 1,
  kMask,
  kBlocks,
  kGroups,
  kMerges,
  kNodes,
  kEdges,
  kIslands,
  kAttributes,
};

// Rounds to centimetres, e.g. 1.2349 becomes 1.23.
double Round2(double v) {
  return std::round(v * 100.0) / 100.0;
}

TDoubleCoord Round2(TDoubleCoord p) {
  return {Round2(p.X), Round2(p.Y)};
}

// Twice the signed area, positive anticlockwise (X east, Y north).
double Shoelace(const Ring& ring) {
  double sum = 0.0;
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    const TDoubleCoord& a = ring[i];
    // The modulo closes the ring back to its first point. The unit square (0,0),(1,0),(1,1),(0,1)
    // gives 2, and the same square taken clockwise gives -2.
    const TDoubleCoord& b = ring[(i + 1) % n];
    sum += a.X * b.Y - b.X * a.Y;
  }
  return sum;
}

bool Inside(const Ring& ring, TDoubleCoord p) {
  bool inside = false;
  // An even–odd ray cast towards +X; the ring must not be empty. Horizontal edges fail the first
  // test, so the division never divides by zero, and a point exactly on the outline may count
  // either way.
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const TDoubleCoord& a = ring[i];
    const TDoubleCoord& b = ring[j];
    if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X)
      inside = !inside;
  }
  return inside;
}

double SegmentDistance(TDoubleCoord p, TDoubleCoord a, TDoubleCoord b) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  // Projects p onto the segment and clamps the projection to its ends; a zero-length segment
  // measures from a. Example: p = (2,1), a = (0,0), b = (4,0) gives t = 0.5 and distance 1.
  double t = len2 > 0.0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

TDoubleRect BoxOf(const Ring& points) {
  // Seeded from the first point, so the ring must be non-empty.
  TDoubleRect box{points.front().X, points.front().Y, points.front().X, points.front().Y};
  for (const TDoubleCoord& p : points) {
    box.MinX = std::min(box.MinX, p.X);
    box.MinY = std::min(box.MinY, p.Y);
    box.MaxX = std::max(box.MaxX, p.X);
    box.MaxY = std::max(box.MaxY, p.Y);
  }
  return box;
}

// Boundaries of a range [from, to) into `parts` pieces of at least
// minSize, sized by random weights.
std::vector<int> Split(int from, int to, int parts, int minSize, Random& random) {
  const int length = to - from;
  // Parts are cut back until each can get minSize; if the range is shorter than minSize there is
  // one part, and `extra` goes negative.
  parts = std::clamp(parts, 1, std::max(1, length / std::max(1, minSize)));
  std::vector<double> weights(static_cast<size_t>(parts));
  double total = 0.0;
  for (double& w : weights) {
    w = random.Uniform(0.75, 1.25);
    total += w;
  }
  const int extra = length - parts * minSize;
  std::vector<int> bounds{from};
  double acc = 0.0;
  for (int k = 0; k < parts; ++k) {
    acc += weights[static_cast<size_t>(k)];
    // Each bound gets floor(extra × cumulative weight / total), and the last part takes all of
    // `extra`, so rounding never loses a cell. Split(0, 10, 3, 2) with equal weights has extra 4
    // and gives bounds 0, 3, 6, 10.
    const int share = k + 1 == parts ? extra : static_cast<int>(std::floor(extra * acc / total));
    bounds.push_back(from + (k + 1) * minSize + share);
  }
  // Forces the end exactly, which also covers a range too short for minSize.
  bounds.back() = to;
  return bounds;
}

// ---- the cell grid --------------------------------------------------------------

struct Grid {
  int cols = 0;
  int rows = 0;
  std::vector<double> xs;  // positions of the column lines (cols + 1)
  std::vector<double> ys;  // positions of the row lines (rows + 1)
  // One node per grid-line crossing, (cols + 1) × (rows + 1) of them, indexed by Node and filled
  // by PlaceNodes.
  std::vector<TDoubleCoord> nodes;

  // Row-major with row 0 at the south, since the `ys` lines grow northwards.
  int Cell(int i, int j) const { return j * cols + i; }
  bool HasCell(int i, int j) const { return i >= 0 && j >= 0 && i < cols && j < rows; }
  int Node(int i, int j) const { return j * (cols + 1) + i; }
  // Horizontal edge from node (i, j) to (i + 1, j); vertical from (i, j)
  // to (i, j + 1).
  int HEdge(int i, int j) const { return j * cols + i; }
  // Vertical edges are numbered after all (rows + 1) × cols horizontal ones; a 10 × 10 grid has
  // 110 of each and 220 in all.
  int VEdge(int i, int j) const { return (rows + 1) * cols + j * (cols + 1) + i; }
  int EdgeCount() const { return (rows + 1) * cols + rows * (cols + 1); }
  bool IsHorizontal(int edge) const { return edge < (rows + 1) * cols; }
  // Horizontal edges run west to east and vertical ones south to north; DirEdge::forward is
  // measured against this direction.
  std::pair<int, int> EdgeNodes(int edge) const {
    if (IsHorizontal(edge)) {
      const int i = edge % cols;
      const int j = edge / cols;
      return {Node(i, j), Node(i + 1, j)};
    }
    const int rest = edge - (rows + 1) * cols;
    const int i = rest % (cols + 1);
    const int j = rest / (cols + 1);
    return {Node(i, j), Node(i, j + 1)};
  }
  // The cells on either side (-1 outside the grid): south/north of a
  // horizontal edge, west/east of a vertical one.
  std::pair<int, int> EdgeCells(int edge) const {
    if (IsHorizontal(edge)) {
      const int i = edge % cols;
      const int j = edge / cols;
      return {HasCell(i, j - 1) ? Cell(i, j - 1) : -1, HasCell(i, j) ? Cell(i, j) : -1};
    }
    const int rest = edge - (rows + 1) * cols;
    const int i = rest % (cols + 1);
    const int j = rest / (cols + 1);
    return {HasCell(i - 1, j) ? Cell(i - 1, j) : -1, HasCell(i, j) ? Cell(i, j) : -1};
  }
};

// `number` is 1-based and consecutive over every kept block, `beat` is 0-based, and `largestGroup`
// is filled in BuildModel.
struct CompartmentDraft {
  int number = 0;
  int beat = 0;
  std::vector<int> dilce;
  int largestGroup = -1;
};
struct DilecDraft {
  int compartment = 0;
  QString name;
  std::vector<int> stands;
};
struct StandDraft {
  int dilec = 0;
  QString name;
  std::vector<int> groups;
};
// Draft of one stand group. Merged groups keep their slot, emptied, so indices in `cellGroup_` and
// the stands stay valid. Enclaves have no cells, only `islandRing`.
struct GroupDraft {
  int stand = 0;
  std::vector<int> cells;
  bool merged = false;  // taken into another group
  int host = -1;        // an enclave: the group it lies in
  Ring islandRing;      // an enclave's outline (clockwise)
  uint8_t vek = 0;
  QString name;
  std::vector<Ring> outers;              // clockwise
  std::vector<std::vector<Ring>> holes;  // per outer, anticlockwise
};

// Directions of travel along cell edges.
enum Dir : uint8_t { kEast = 0, kNorth = 1, kWest = 2, kSouth = 3 };
// A clockwise quarter turn, e.g. kNorth becomes kEast.
Dir RightOf(Dir d) {
  return static_cast<Dir>((d + 3) % 4);
}
// An anticlockwise quarter turn, e.g. kEast becomes kNorth.
Dir LeftOf(Dir d) {
  return static_cast<Dir>((d + 1) % 4);
}

// A cell side walked from node `from` to node `to`. `forward` says whether the walk matches the
// edge's own direction, so its cached vertices are taken in order or reversed.
struct DirEdge {
  int from = 0;
  int to = 0;
  int edge = 0;
  bool forward = true;
  Dir dir = kEast;
};

class Builder {
 public:
  // Fewer than 20 requested groups are raised to 20.
  Builder(int groups, uint64_t seed) : target_(std::max(groups, 20)), seed_(seed) {}

  DemoForest Build();

 private:
  // A fresh generator per call, so each step starts its stream from the beginning.
  Random Stream(uint64_t stream) const { return Random(Mix(seed_, stream)); }

  void MakeGrid();
  void MakeMask();
  void MakeUnits();
  void MakeGroups();
  void MergeSomeGroups();
  void PlaceNodes();
  void TraceGroups();
  void MakeEnclaves();
  void NameGroups();
  void BuildModel(DemoForest& out);
  void CollectBoundaries(DemoForest& out);

  // Returns -1 both outside the grid and on non-forest cells, so these compare equal as "no
  // group".
  int GroupOf(int cell) const { return cell < 0 ? -1 : cellGroup_[static_cast<size_t>(cell)]; }
  int KindOf(int edge) const;
  const Ring& EdgePoints(int edge);
  std::vector<Ring> TraceRings(int group);
  TAreaElement* MakeArea(const Ring& outer, const std::vector<Ring>& holes);

  const int target_;
  const uint64_t seed_;
  Grid grid_;
  std::vector<bool> forest_;
  // Includes the two outer lines, as every bound that Split returns is marked.
  std::vector<bool> rideX_;  // column lines that are compartment lines
  std::vector<bool> rideY_;
  std::vector<int> cellCompartment_;
  std::vector<int> cellDilec_;
  std::vector<int> cellStand_;
  std::vector<int> cellGroup_;
  std::vector<CompartmentDraft> compartments_;
  std::vector<DilecDraft> dilce_;
  std::vector<StandDraft> stands_;
  std::vector<GroupDraft> groups_;
  std::vector<Ring> edgePoints_;
  std::vector<bool> edgeReady_;
  int beats_ = 1;
};

// With target 1000: 2530 cells, 55 columns (sqrt of 3036, rounded) and 46 rows, about 1.2 times
// wider than tall.
void Builder::MakeGrid() {
  // Cells of about 0.9 ha; with the outline, the clearings and groups of
  // 1-4 cells (1.97 on average), about 2.53 cells of the grid a group.
  const double cells = target_ * 2.53;
  grid_.cols = std::max(10, static_cast<int>(std::lround(std::sqrt(cells * 1.2))));
  grid_.rows = std::max(10, static_cast<int>(std::lround(cells / grid_.cols)));
  Random random = Stream(kWidths);
  std::vector<double> widths(static_cast<size_t>(grid_.cols));
  std::vector<double> heights(static_cast<size_t>(grid_.rows));
  double width = 0.0;
  double height = 0.0;
  for (double& w : widths) width += (w = std::round(random.Uniform(kCellMin, kCellMax)));
  for (double& h : heights) height += (h = std::round(random.Uniform(kCellMin, kCellMax)));
  // Centred near 49.5 N, 15.5 E, on whole tens of metres.
  const TDoubleCoord centre =
      WGS84toModel(49.5, 15.5).value_or(TDoubleCoord{-680000.0, -1120000.0});
  // The south-west corner is rounded to 10 m, so with whole-metre widths every grid line lies on
  // whole metres.
  const double x0 = std::round((centre.X - width / 2.0) / 10.0) * 10.0;
  const double y0 = std::round((centre.Y - height / 2.0) / 10.0) * 10.0;
  grid_.xs = {x0};
  grid_.ys = {y0};
  for (double w : widths) grid_.xs.push_back(grid_.xs.back() + w);
  for (double h : heights) grid_.ys.push_back(grid_.ys.back() + h);
}

void Builder::MakeMask() {
  Random random = Stream(kMask);
  const int cols = grid_.cols;
  const int rows = grid_.rows;
  forest_.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), false);
  // Random phases shift the waves of the edge, so each seed gives a different outline.
  const double p1 = random.Uniform(0.0, 2.0 * kPi);
  const double p2 = random.Uniform(0.0, 2.0 * kPi);
  const double p3 = random.Uniform(0.0, 2.0 * kPi);
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      // Cell centres are mapped to -1…1 in both directions.
      const double u = (i + 0.5) / cols * 2.0 - 1.0;
      const double v = (j + 0.5) / rows * 2.0 - 1.0;
      // A rounded square with a wavy edge.
      const double rho = std::pow(std::pow(std::abs(u), 4.0) + std::pow(std::abs(v), 4.0), 0.25);
      const double theta = std::atan2(v, u);
      const double edge = 0.90 + 0.06 * std::sin(3.0 * theta + p1) +
                          0.03 * std::sin(7.0 * theta + p2) + 0.02 * std::sin(11.0 * theta + p3);
      forest_[static_cast<size_t>(grid_.Cell(i, j))] = rho < edge;
    }
  }
  // Meadows and fields inside the unit.
  const int clearings = std::max(2, target_ / 300);
  for (int k = 0; k < clearings; ++k) {
    const double ci = random.Uniform(0.15, 0.85) * cols;
    const double cj = random.Uniform(0.15, 0.85) * rows;
    const double radius = random.Uniform(1.2, 3.0);
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < cols; ++i) {
        // Cells whose centres lie within 1.2–3 cells of a centre in the middle 70% of the grid
        // lose their forest.
        if (std::hypot(i + 0.5 - ci, j + 0.5 - cj) < radius)
          forest_[static_cast<size_t>(grid_.Cell(i, j))] = false;
      }
    }
  }
}

// Splits the grid into blocks, each kept block into sub-compartment strips, and each strip into
// stands. Cells are assigned to all three levels, and non-forest cells stay -1 in every array.
void Builder::MakeUnits() {
  Random random = Stream(kBlocks);
  const int cols = grid_.cols;
  const int rows = grid_.rows;
  const size_t cellCount = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  cellCompartment_.assign(cellCount, -1);
  cellDilec_.assign(cellCount, -1);
  cellStand_.assign(cellCount, -1);

  // Compartment blocks between straight rides.
  const double wanted = std::max(4.0, target_ / 37.5) / 0.92;
  const int nx = std::max(1, static_cast<int>(std::lround(std::sqrt(wanted * cols / rows))));
  const int ny = std::max(1, static_cast<int>(std::lround(wanted / nx)));
  // Blocks are at least 4 cells across, and their bounds become the ride lines that PlaceNodes
  // keeps straight.
  const std::vector<int> bx = Split(0, cols, nx, 4, random);
  const std::vector<int> by = Split(0, rows, ny, 4, random);
  rideX_.assign(static_cast<size_t>(cols) + 1, false);
  rideY_.assign(static_cast<size_t>(rows) + 1, false);
  for (int x : bx) rideX_[static_cast<size_t>(x)] = true;
  for (int y : by) rideY_[static_cast<size_t>(y)] = true;
  const int blocksX = static_cast<int>(bx.size()) - 1;
  const int blocksY = static_cast<int>(by.size()) - 1;
  // One beat per 2500 target groups, at least 2, at most the block columns. The min below lowers
  // it to 1 when there is a single block column.
  beats_ = std::clamp(static_cast<int>(std::lround(target_ / 2500.0)), 2, std::max(2, blocksX));
  beats_ = std::min(beats_, blocksX);

  const auto forestIn = [&](int i0, int i1, int j0, int j1) {
    int n = 0;
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i) n += forest_[static_cast<size_t>(grid_.Cell(i, j))] ? 1 : 0;
    return n;
  };

  int number = 0;
  for (int beat = 0; beat < beats_; ++beat) {
    // Beats are bands of whole block columns; 6 columns in 2 beats give columns 0–2 and 3–5.
    const int fromX = beat * blocksX / beats_;
    const int toX = (beat + 1) * blocksX / beats_;
    // Numbered from north to south, west to east within each beat.
    for (int kyy = blocksY - 1; kyy >= 0; --kyy) {
      for (int kx = fromX; kx < toX; ++kx) {
        const int i0 = bx[static_cast<size_t>(kx)];
        const int i1 = bx[static_cast<size_t>(kx) + 1];
        const int j0 = by[static_cast<size_t>(kyy)];
        const int j1 = by[static_cast<size_t>(kyy) + 1];
        // Blocks without forest are skipped before numbering, so compartment numbers stay
        // consecutive.
        if (forestIn(i0, i1, j0, j1) == 0) continue;
        const int compartment = static_cast<int>(compartments_.size());
        compartments_.push_back({++number, beat, {}, -1});
        // Sub-compartments: strips across the longer side.
        const bool alongX = (i1 - i0) >= (j1 - j0);
        const int longFrom = alongX ? i0 : j0;
        const int longTo = alongX ? i1 : j1;
        const std::vector<int> strips = Split(longFrom, longTo, random.Range(2, 4), 2, random);
        QChar letter(u'A');
        for (size_t s = 0; s + 1 < strips.size(); ++s) {
          // Letters run west to east, or north to south.
          const size_t k = alongX ? s : strips.size() - 2 - s;
          const int a0 = alongX ? strips[k] : i0;
          const int a1 = alongX ? strips[k + 1] : i1;
          const int b0 = alongX ? j0 : strips[k];
          const int b1 = alongX ? j1 : strips[k + 1];
          const int cellsIn = forestIn(a0, a1, b0, b1);
          // An empty strip is skipped before it takes a letter, so letters stay consecutive.
          if (cellsIn == 0) continue;
          const int dilec = static_cast<int>(dilce_.size());
          dilce_.push_back({compartment, QString(letter), {}});
          compartments_[static_cast<size_t>(compartment)].dilce.push_back(dilec);
          letter = QChar(static_cast<char16_t>(letter.unicode() + 1));
          // Stands: pieces along the strip, numbered in the same sense.
          const int crossFrom = alongX ? b0 : a0;
          const int crossTo = alongX ? b1 : a1;
          // About one stand per 4.2 forest cells, from 1 up to 9 and never more than the strip is
          // wide; 21 cells give 5 stands.
          const int pieces = std::clamp(static_cast<int>(std::lround(cellsIn / 4.2)), 1,
                                        std::min(9, crossTo - crossFrom));
          const std::vector<int> cuts = Split(crossFrom, crossTo, pieces, 1, random);
          int standNumber = 0;
          for (size_t p = 0; p + 1 < cuts.size(); ++p) {
            // Across a column strip the pieces are rows, taken from the top, so stand 1 is
            // northernmost; across a row strip they run west to east.
            const size_t q = alongX ? cuts.size() - 2 - p : p;
            const int c0 = alongX ? a0 : cuts[q];
            const int c1 = alongX ? a1 : cuts[q + 1];
            const int d0 = alongX ? cuts[q] : b0;
            const int d1 = alongX ? cuts[q + 1] : b1;
            if (forestIn(c0, c1, d0, d1) == 0) continue;
            const int stand = static_cast<int>(stands_.size());
            stands_.push_back({dilec, QString::number(++standNumber), {}});
            dilce_[static_cast<size_t>(dilec)].stands.push_back(stand);
            for (int j = d0; j < d1; ++j) {
              for (int i = c0; i < c1; ++i) {
                const auto c = static_cast<size_t>(grid_.Cell(i, j));
                if (!forest_[c]) continue;
                cellCompartment_[c] = compartment;
                cellDilec_[c] = dilec;
                cellStand_[c] = stand;
              }
            }
          }
        }
      }
    }
  }
}

// Within each stand, shuffled cells seed groups in turn, and each group grows from its seed
// through 4-connected, still free cells of the same stand. Groups therefore never cross a stand
// and are each connected.
void Builder::MakeGroups() {
  Random random = Stream(kGroups);
  cellGroup_.assign(cellCompartment_.size(), -1);
  const int cols = grid_.cols;
  std::vector<std::vector<int>> standCells(stands_.size());
  for (size_t c = 0; c < cellStand_.size(); ++c) {
    if (cellStand_[c] >= 0)
      standCells[static_cast<size_t>(cellStand_[c])].push_back(static_cast<int>(c));
  }
  for (size_t s = 0; s < stands_.size(); ++s) {
    std::vector<int>& cells = standCells[s];
    // A Fisher–Yates shuffle, so the seed cells come in random order.
    for (size_t k = cells.size(); k > 1; --k) {
      std::swap(cells[k - 1], cells[static_cast<size_t>(random.Range(0, static_cast<int>(k) - 1))]);
    }
    for (int seedCell : cells) {
      if (cellGroup_[static_cast<size_t>(seedCell)] >= 0) continue;
      const double draw = random.Uniform();
      // The intended size is 1, 2, 3 or 4 with odds of 25, 35, 25 and 15%; growth can stop short
      // when no free neighbour is left.
      const int size = draw < 0.25 ? 1 : draw < 0.6 ? 2 : draw < 0.85 ? 3 : 4;
      const int group = static_cast<int>(groups_.size());
      groups_.push_back({});
      GroupDraft& g = groups_.back();
      g.stand = static_cast<int>(s);
      std::vector<int> frontier{seedCell};
      cellGroup_[static_cast<size_t>(seedCell)] = group;
      g.cells.push_back(seedCell);
      while (!frontier.empty() && static_cast<int>(g.cells.size()) < size) {
        const int from =
            frontier[static_cast<size_t>(random.Range(0, static_cast<int>(frontier.size()) - 1))];
        const int i = from % cols;
        const int j = from / cols;
        std::array<int, 4> next{};
        int n = 0;
        const std::array<std::pair<int, int>, 4> steps{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
        for (const auto& [di, dj] : steps) {
          if (!grid_.HasCell(i + di, j + dj)) continue;
          const int c = grid_.Cell(i + di, j + dj);
          if (cellStand_[static_cast<size_t>(c)] == static_cast<int>(s) &&
              cellGroup_[static_cast<size_t>(c)] < 0)
            next[static_cast<size_t>(n++)] = c;
        }
        // A frontier cell with no free neighbour is dropped, and growth ends once the frontier is
        // empty.
        if (n == 0) {
          frontier.erase(std::find(frontier.begin(), frontier.end(), from));
          continue;
        }
        const int c = next[static_cast<size_t>(random.Range(0, n - 1))];
        cellGroup_[static_cast<size_t>(c)] = group;
        g.cells.push_back(c);
        frontier.push_back(c);
      }
      stands_[s].groups.push_back(group);
    }
  }
}

// At most one merge per stand, only in stands with three or more groups, and only with a 4%
// chance. The first pair of groups that share no edge is merged.
void Builder::MergeSomeGroups() {
  // A group of two separate parts: two groups of one stand that share no
  // edge become one.
  Random random = Stream(kMerges);
  const int cols = grid_.cols;
  const auto adjacent = [&](const GroupDraft& a, int b) {
    for (int c : a.cells) {
      const int i = c % cols;
      const int j = c / cols;
      // Adjacency is read through `cellGroup_`, so the test sees the current ownership of cells.
      if ((grid_.HasCell(i + 1, j) && GroupOf(grid_.Cell(i + 1, j)) == b) ||
          (grid_.HasCell(i - 1, j) && GroupOf(grid_.Cell(i - 1, j)) == b) ||
          (grid_.HasCell(i, j + 1) && GroupOf(grid_.Cell(i, j + 1)) == b) ||
          (grid_.HasCell(i, j - 1) && GroupOf(grid_.Cell(i, j - 1)) == b))
        return true;
    }
    return false;
  };
  for (StandDraft& stand : stands_) {
    if (stand.groups.size() < 3 || !random.Chance(0.04)) continue;
    bool done = false;
    for (size_t a = 0; a < stand.groups.size() && !done; ++a) {
      for (size_t b = a + 1; b < stand.groups.size() && !done; ++b) {
        const int ga = stand.groups[a];
        const int gb = stand.groups[b];
        if (adjacent(groups_[static_cast<size_t>(ga)], gb)) continue;
        GroupDraft& into = groups_[static_cast<size_t>(ga)];
        GroupDraft& from = groups_[static_cast<size_t>(gb)];
        // Cells are relabelled before the draft is emptied. The emptied draft keeps its index,
        // marked merged, and later steps skip it.
        for (int c : from.cells) cellGroup_[static_cast<size_t>(c)] = ga;
        into.cells.insert(into.cells.end(), from.cells.begin(), from.cells.end());
        from.cells.clear();
        from.merged = true;
        // Erasing at b is safe because the loops end through `done`, right after this.
        stand.groups.erase(stand.groups.begin() + static_cast<std::ptrdiff_t>(b));
        done = true;
      }
    }
  }
}

void Builder::PlaceNodes() {
  Random random = Stream(kNodes);
  const int cols = grid_.cols;
  const int rows = grid_.rows;
  grid_.nodes.resize(static_cast<size_t>(cols + 1) * static_cast<size_t>(rows + 1));
  // 15% of the narrower neighbouring cell, e.g. 13.5 m between widths of 90 and 100 m; an outer
  // line has one neighbour only.
  const auto slack = [](const std::vector<double>& lines, int k) {
    const int last = static_cast<int>(lines.size()) - 1;
    double m = 1e9;
    if (k > 0) m = std::min(m, lines[static_cast<size_t>(k)] - lines[static_cast<size_t>(k) - 1]);
    if (k < last)
      m = std::min(m, lines[static_cast<size_t>(k) + 1] - lines[static_cast<size_t>(k)]);
    return 0.15 * m;
  };
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= cols; ++i) {
      // Rides stay straight: their nodes move a little along them only.
      const double sx = rideX_[static_cast<size_t>(i)] ? 1.0 : slack(grid_.xs, i);
      const double sy = rideY_[static_cast<size_t>(j)] ? 1.0 : slack(grid_.ys, j);
      const double dx = random.Uniform(-sx, sx);
      const double dy = random.Uniform(-sy, sy);
      grid_.nodes[static_cast<size_t>(grid_.Node(i, j))] = Round2(TDoubleCoord{
          grid_.xs[static_cast<size_t>(i)] + dx, grid_.ys[static_cast<size_t>(j)] + dy});
    }
  }
}

// Returns 0 when one group lies on both sides, including two non-forest sides. Otherwise it
// returns the coarsest level at which the two cells differ; a forest edge takes precedence over
// all others.
int Builder::KindOf(int edge) const {
  const auto [a, b] = grid_.EdgeCells(edge);
  const int ga = GroupOf(a);
  const int gb = GroupOf(b);
  if (ga == gb) return 0;
  if (ga < 0 || gb < 0) return static_cast<int>(BoundaryKind::ForestEdge);
  const auto ua = static_cast<size_t>(a);
  const auto ub = static_cast<size_t>(b);
  if (cellCompartment_[ua] != cellCompartment_[ub])
    return static_cast<int>(BoundaryKind::Compartment);
  if (cellDilec_[ua] != cellDilec_[ub]) return static_cast<int>(BoundaryKind::SubCompartment);
  if (cellStand_[ua] != cellStand_[ub]) return static_cast<int>(BoundaryKind::Stand);
  return static_cast<int>(BoundaryKind::Group);
}

// The vertices between an edge's end nodes, in its own direction: a wave
// that vanishes at both ends, so edges meeting at a node never cross.
const Ring& Builder::EdgePoints(int edge) {
  const auto e = static_cast<size_t>(edge);
  if (edgeReady_[e]) return edgePoints_[e];
  edgeReady_[e] = true;
  Random random(Mix(Mix(seed_, kEdges), static_cast<uint64_t>(edge)));
  const auto [n0, n1] = grid_.EdgeNodes(edge);
  const TDoubleCoord p0 = grid_.nodes[static_cast<size_t>(n0)];
  const TDoubleCoord p1 = grid_.nodes[static_cast<size_t>(n1)];
  const double length = std::hypot(p1.X - p0.X, p1.Y - p0.Y);
  int count = 0;
  double amplitude = 0.0;
  // Kind 0 falls to the default branch.
  switch (static_cast<BoundaryKind>(KindOf(edge))) {
    case BoundaryKind::Compartment:
      count = random.Range(3, 5);
      // Compartment lines get a fixed 0.3 m wave, so rides stay nearly straight.
      amplitude = 0.3;
      break;
    case BoundaryKind::SubCompartment:
      count = random.Range(4, 10);
      amplitude = std::min(0.03 * length, 3.0);
      break;
    case BoundaryKind::Stand:
      count = random.Range(6, 24);
      // A 100 m stand line gets min(6, 7) = 6 m.
      amplitude = std::min(0.06 * length, 7.0);
      break;
    case BoundaryKind::ForestEdge:
      count = random.Range(8, 28);
      amplitude = std::min(0.08 * length, 9.0);
      break;
    case BoundaryKind::Group:
    default:
      count = random.Range(6, 28);
      amplitude = std::min(0.07 * length, 8.0);
      break;
  }
  const double f1 = random.Range(1, 2);
  const double f2 = random.Range(3, 5);
  const double ph1 = random.Uniform(0.0, 2.0 * kPi);
  const double ph2 = random.Uniform(0.0, 2.0 * kPi);
  // A unit normal to the left of the edge's own direction.
  const double nx = -(p1.Y - p0.Y) / length;
  const double ny = (p1.X - p0.X) / length;
  Ring& points = edgePoints_[e];
  points.reserve(static_cast<size_t>(count));
  for (int m = 1; m <= count; ++m) {
    // Jitter of ±0.3 around steps of 1 keeps t strictly rising and inside (0, 1), so the vertices
    // stay in order between the nodes.
    const double t = (m + random.Uniform(-0.3, 0.3)) / (count + 1);
    // The sin(πt) envelope takes the wave to zero at both end nodes.
    const double wave = std::sin(kPi * t) * (0.65 * std::sin(2.0 * kPi * f1 * t + ph1) +
                                             0.35 * std::sin(2.0 * kPi * f2 * t + ph2));
    points.push_back(Round2(TDoubleCoord{p0.X + t * (p1.X - p0.X) + nx * amplitude * wave,
                                         p0.Y + t * (p1.Y - p0.Y) + ny * amplitude * wave}));
  }
  return points;
}

// The outlines of a group's cells: clockwise outer rings and anticlockwise
// holes. At a node where the group's cells meet only diagonally the walk
// turns right, so parts touching at a corner stay separate rings.
std::vector<Ring> Builder::TraceRings(int group) {
  const GroupDraft& g = groups_[static_cast<size_t>(group)];
  const int cols = grid_.cols;
  std::vector<DirEdge> edges;
  const auto other = [&](int i, int j) {
    return !grid_.HasCell(i, j) || GroupOf(grid_.Cell(i, j)) != group;
  };
  for (int c : g.cells) {
    const int i = c % cols;
    const int j = c / cols;
    if (other(i, j + 1))
      edges.push_back(
          {grid_.Node(i, j + 1), grid_.Node(i + 1, j + 1), grid_.HEdge(i, j + 1), true, kEast});
    if (other(i + 1, j))
      edges.push_back(
          {grid_.Node(i + 1, j + 1), grid_.Node(i + 1, j), grid_.VEdge(i + 1, j), false, kSouth});
    if (other(i, j - 1))
      edges.push_back({grid_.Node(i + 1, j), grid_.Node(i, j), grid_.HEdge(i, j), false, kWest});
    if (other(i - 1, j))
      edges.push_back({grid_.Node(i, j), grid_.Node(i, j + 1), grid_.VEdge(i, j), true, kNorth});
  }
  std::unordered_map<int, std::vector<size_t>> outgoing;
  for (size_t k = 0; k < edges.size(); ++k) outgoing[edges[k].from].push_back(k);
  std::vector<bool> used(edges.size(), false);
  std::vector<Ring> rings;
  for (size_t start = 0; start < edges.size(); ++start) {
    if (used[start]) continue;
    Ring ring;
    size_t current = start;
    while (true) {
      used[current] = true;
      const DirEdge& e = edges[current];
      // A ring holds each edge's start node plus its inner vertices, without repeating the first
      // point at the end.
      ring.push_back(grid_.nodes[static_cast<size_t>(e.from)]);
      const Ring& inner = EdgePoints(e.edge);
      if (e.forward) {
        ring.insert(ring.end(), inner.begin(), inner.end());
      } else {
        ring.insert(ring.end(), inner.rbegin(), inner.rend());
      }
      size_t next = edges.size();
      // Prefers right, then straight, then left; where parts meet only diagonally, taking the
      // right turn closes the current part first.
      for (const Dir wanted : {RightOf(e.dir), e.dir, LeftOf(e.dir)}) {
        for (size_t k : outgoing[e.to]) {
          // The start edge may be taken again, which is how a ring closes.
          if (edges[k].dir == wanted && (!used[k] || k == start)) {
            next = k;
            break;
          }
        }
        if (next != edges.size()) break;
      }
      // The walk also stops when no edge continues from the end node.
      if (next == edges.size() || next == start) break;
      current = next;
    }
    rings.push_back(std::move(ring));
  }
  return rings;
}

void Builder::TraceGroups() {
  // The cache is reset here because EdgePoints indexes it by edge; every later caller relies on
  // this step having run.
  edgePoints_.assign(static_cast<size_t>(grid_.EdgeCount()), {});
  edgeReady_.assign(static_cast<size_t>(grid_.EdgeCount()), false);
  for (size_t gi = 0; gi < groups_.size(); ++gi) {
    GroupDraft& g = groups_[gi];
    if (g.merged || g.cells.empty()) continue;
    std::vector<Ring> holes;
    for (Ring& ring : TraceRings(static_cast<int>(gi))) {
      // Negative twice-area means clockwise, the orientation of outer rings.
      if (Shoelace(ring) < 0.0) {
        g.outers.push_back(std::move(ring));
      } else {
        holes.push_back(std::move(ring));
      }
    }
    g.holes.assign(g.outers.size(), {});
    for (Ring& hole : holes) {
      // A vertex between two nodes lies strictly inside the outer ring.
      const TDoubleCoord probe = hole.size() > 1 ? hole[1] : hole.front();
      size_t k = 0;
      while (k + 1 < g.outers.size() && !Inside(g.outers[k], probe)) ++k;
      g.holes[k].push_back(std::move(hole));
    }
  }
}

// Only groups that existed before the loop can host, so new enclaves never get enclaves of their
// own.
void Builder::MakeEnclaves() {
  Random random = Stream(kIslands);
  const int cols = grid_.cols;
  const int rows = grid_.rows;
  const size_t hosts = groups_.size();
  for (size_t gi = 0; gi < hosts; ++gi) {
    if (groups_[gi].merged || groups_[gi].outers.empty() || !random.Chance(0.3)) continue;
    const int group = static_cast<int>(gi);
    std::vector<int> candidates;
    for (int c : groups_[gi].cells) {
      // (i, j) is the node at the cell's north-east corner; nodes on the grid's edge are skipped.
      const int i = c % cols + 1;
      const int j = c / cols + 1;
      if (i >= cols || j >= rows) continue;
      // The node qualifies only if all four cells around it belong to the group, so the enclave
      // sits inside the group's cells.
      if (GroupOf(grid_.Cell(i - 1, j - 1)) == group && GroupOf(grid_.Cell(i, j - 1)) == group &&
          GroupOf(grid_.Cell(i - 1, j)) == group && GroupOf(grid_.Cell(i, j)) == group)
        candidates.push_back(grid_.Node(i, j));
    }
    if (candidates.empty()) continue;
    const int node =
        candidates[static_cast<size_t>(random.Range(0, static_cast<int>(candidates.size()) - 1))];
    const TDoubleCoord centre = grid_.nodes[static_cast<size_t>(node)];
    const int ni = node % (cols + 1);
    const int nj = node / (cols + 1);
    double reach = 1e9;
    for (const auto& [di, dj] :
         std::array<std::pair<int, int>, 4>{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}}) {
      // These four nodes always exist, since the chosen node is interior.
      const TDoubleCoord n = grid_.nodes[static_cast<size_t>(grid_.Node(ni + di, nj + dj))];
      reach = std::min(reach, std::hypot(n.X - centre.X, n.Y - centre.Y));
    }
    // A third of the distance to the nearest neighbouring node, e.g. 29.7 m for 90 m. The two
    // waves vary the radius by up to 18%.
    const double radius = 0.33 * reach;
    const int count = random.Range(24, 64);
    const double ph0 = random.Uniform(0.0, 2.0 * kPi);
    const double ph1 = random.Uniform(0.0, 2.0 * kPi);
    const double ph2 = random.Uniform(0.0, 2.0 * kPi);
    Ring ring;
    for (int k = 0; k < count; ++k) {
      // Decreasing angles trace the ring clockwise, the orientation outer rings use.
      const double theta = ph0 - 2.0 * kPi * k / count;  // clockwise
      const double r =
          radius * (1.0 + 0.12 * std::sin(2.0 * theta + ph1) + 0.06 * std::sin(5.0 * theta + ph2));
      ring.push_back(
          Round2(TDoubleCoord{centre.X + r * std::cos(theta), centre.Y + r * std::sin(theta)}));
    }
    // Well clear of the host's own outline, or no enclave.
    bool clear = true;
    size_t part = 0;
    for (size_t k = 0; k < groups_[gi].outers.size(); ++k) {
      // The enclave goes into the outer ring that contains its centre, or into ring 0.
      if (Inside(groups_[gi].outers[k], centre)) part = k;
      const auto check = [&](const Ring& other) {
        for (size_t a = 0; a < other.size() && clear; ++a) {
          const TDoubleCoord& p = other[a];
          const TDoubleCoord& q = other[(a + 1) % other.size()];
          for (const TDoubleCoord& v : ring) {
            // Any ring vertex within 4 m of an outline segment of the host, outer or hole, rules
            // the enclave out.
            if (SegmentDistance(v, p, q) < 4.0) {
              clear = false;
              break;
            }
          }
        }
      };
      check(groups_[gi].outers[k]);
      for (const Ring& hole : groups_[gi].holes[k]) check(hole);
    }
    if (!clear) continue;
    // Reversed to anticlockwise, as holes are stored.
    Ring hole(ring.rbegin(), ring.rend());
    groups_[gi].holes[part].push_back(std::move(hole));
    GroupDraft island;
    island.stand = groups_[gi].stand;
    island.host = group;
    island.islandRing = ring;
    island.outers.push_back(std::move(ring));
    island.holes.assign(1, {});
    const int id = static_cast<int>(groups_.size());
    // The enclave has no cells and no grid edges, so CollectBoundaries adds its outline separately
    // through `host` and `islandRing`.
    groups_.push_back(std::move(island));
    stands_[static_cast<size_t>(groups_.back().stand)].groups.push_back(id);
  }
}

void Builder::NameGroups() {
  Random random = Stream(kAttributes);
  for (StandDraft& stand : stands_) {
    // 20 slots cover the age classes 1–12 drawn below.
    std::vector<int> count(20, 0);
    for (int g : stand.groups) {
      GroupDraft& d = groups_[static_cast<size_t>(g)];
      d.vek = static_cast<uint8_t>(random.Range(1, 12));
      ++count[d.vek];
    }
    std::vector<int> used(20, 0);
    for (int g : stand.groups) {
      GroupDraft& d = groups_[static_cast<size_t>(g)];
      d.name = QString::number(d.vek);
      // Classes shared within a stand get letters in list order: classes 3, 5, 3 give "3a", "5"
      // and "3b".
      if (count[d.vek] > 1) d.name += QChar(static_cast<char16_t>(u'a' + used[d.vek]++));
    }
    // The plan lists a stand's groups by age class.
    std::sort(stand.groups.begin(), stand.groups.end(), [&](int a, int b) {
      const GroupDraft& x = groups_[static_cast<size_t>(a)];
      const GroupDraft& y = groups_[static_cast<size_t>(b)];
      return x.vek != y.vek ? x.vek < y.vek : x.name < y.name;
    });
  }
}

TAreaElement* Builder::MakeArea(const Ring& outer, const std::vector<Ring>& holes) {
  // Released from its owner into a raw pointer; the caller hands it to a stand group through
  // AddGeometry.
  auto* area = Create<TAreaElement>().release();
  for (const TDoubleCoord& p : outer) area->AddXY(p.X, p.Y);
  for (const Ring& ring : holes) {
    auto* hole = Create<TAreaElement>().release();
    for (const TDoubleCoord& p : ring) hole->AddXY(p.X, p.Y);
    area->AddHole(hole);
  }
  // The recorded area: hectares to two decimals, as a plan states it.
  area->FFixedArea = std::round(std::abs(area->GetArea()) / 100.0) / 100.0;
  area->FFixedAreaIndex = 1;
  return area;
}

void Builder::BuildModel(DemoForest& out) {
  static const char16_t* const kBeatNames[] = {
      u"Hřebečná", u"Bukový vrch", u"Jelení důl", u"Kamenná",  u"Lipová",  u"Na Pasekách",
      u"Olšina",   u"Pod Skalou",  u"Rybníky",    u"Studánka", u"U Kříže", u"Vysoká"};
  constexpr int kBeatNameCount = static_cast<int>(std::size(kBeatNames));
  // A stream apart from the drafting steps, so model attributes do not shift the geometry.
  Random random = Stream(kAttributes + 100);
  out.model = Create<Tgis_ForestModel>();
  Tgis_ForestModel& model = *out.model;
  Tgis_LHC* lhc = model.CreateLHCCislo(kDemoUnitCode);
  lhc->FNazev = QStringLiteral(u"Velmo – Hřebečná");
  lhc->FLHC_LCR = 1;
  lhc->FROK = kDemoPlanYear;
  lhc->FLHC_TAX = QStringLiteral(u"Lesprojekt Velmo");
  auto surveyorsOwned = Create<Tgis_Taxator_Collection>();
  auto* surveyors = surveyorsOwned.get();
  std::vector<Tgis_Taxator*> taxators;
  const std::array<std::array<const char16_t*, 2>, 3> people{
      {{u"Jan", u"Novák"}, {u"Petra", u"Svobodová"}, {u"Karel", u"Dvořák"}}};
  for (size_t k = 0; k < people.size(); ++k) {
    auto tOwned = Create<Tgis_Taxator>();
    auto* t = tOwned.get();
    t->SetFirstName(QString::fromUtf16(people[k][0]));
    t->SetSecondName(QString::fromUtf16(people[k][1]));
    t->FPIN = 101 + static_cast<int32_t>(k);
    // The collection takes ownership; the raw pointers kept in `taxators` stay valid while it
    // lives, and it is moved into the unit at the end.
    surveyors->AddElement(std::move(tOwned));
    taxators.push_back(t);
  }

  auto placer = Create<TAreaPointPlacer>();
  const auto place = [&](TAreaElement* area) {
    // Labelling failures are swallowed so that one odd shape does not stop the build.
    try {
      placer->SetInput(area);
      placer->DoIt();
    } catch (const std::exception&) {
      // The placer leaves the label at the box centre.
    }
  };

  for (int b = 0; b < beats_; ++b) {
    Tgis_LS* ls = model.CreateLSCislo(b + 1);
    // Names repeat after the twelfth beat with a number added: beat index 12 gives the first name
    // plus " 2".
    const QString name =
        QString::fromUtf16(kBeatNames[b % kBeatNameCount]) +
        (b >= kBeatNameCount ? QStringLiteral(" %1").arg(b / kBeatNameCount + 1) : QString());
    ls->FNazev = name;
    ls->FLS = b + 1;
    ls->FLS_NAZ = name;
  }
  out.compartmentLabels.resize(compartments_.size());
  for (CompartmentDraft& compartment : compartments_) {
    const int beat = compartment.beat + 1;
    double largest = 0.0;
    for (int d : compartment.dilce) {
      const DilecDraft& dilec = dilce_[static_cast<size_t>(d)];
      for (int s : dilec.stands) {
        const StandDraft& standDraft = stands_[static_cast<size_t>(s)];
        Tgis_Porost* stand = model.CreatePorost(kDemoUnitCode, beat, compartment.number, dilec.name,
                                                standDraft.name);
        const double k = random.Uniform();
        // Drawn with odds of 85, 7, 5 and 3%.
        stand->FKATS = k < 0.85   ? QStringLiteral("10")
                       : k < 0.92 ? QStringLiteral("32a")
                       : k < 0.97 ? QStringLiteral("21c")
                                  : QStringLiteral("10,32a");
        if (random.Chance(0.05)) stand->FZVL_STATUT = QStringLiteral("NATURA");
        stand->FKVAL_P = static_cast<uint8_t>(random.Range(1, 3));
        for (int g : standDraft.groups) {
          const GroupDraft& draft = groups_[static_cast<size_t>(g)];
          Tgis_PorostniSkupina* group = model.CreateSkupinaName(draft.name);
          group->FVEK_ST = draft.vek;
          group->FLVS = static_cast<uint8_t>(random.Range(3, 6));
          // The label goes where the largest part has it.
          TDoubleCoord label{};
          double largestPart = -1.0;
          // One area per outer ring, each with the holes assigned to it; the group's label goes to
          // the reference point of the part with the largest recorded area.
          for (size_t p = 0; p < draft.outers.size(); ++p) {
            TAreaElement* area = MakeArea(draft.outers[p], draft.holes[p]);
            place(area);
            if (area->FFixedArea > largestPart) {
              largestPart = area->FFixedArea;
              label = {area->GetRefX(), area->GetRefY()};
            }
            out.vertices += area->GetCoordsCount();
            for (const Ring& hole : draft.holes[p])
              out.vertices += static_cast<int64_t>(hole.size());
            group->AddGeometry(area);
          }
          // Applied only after every part has been added, so it overrides any label that adding
          // parts may have set.
          if (TGeometry* shape = group->GetGeometry()) {
            shape->SetAbsRefX(label.X);
            shape->SetAbsRefY(label.Y);
          }
          if (draft.outers.size() > 1) ++out.multiPartGroups;
          bool withHoles = false;
          for (const auto& holes : draft.holes) withHoles = withHoles || !holes.empty();
          if (withHoles) ++out.groupsWithHoles;
          ++out.groups;
          const double plocha = group->GetPlocha();
          if (plocha > largest) {
            largest = plocha;
            compartment.largestGroup = g;
            // Compartment numbers run from 1 with no gaps, so number − 1 indexes the vector sized
            // to the compartments. The label sits at the compartment's largest group.
            out.compartmentLabels[static_cast<size_t>(compartment.number) - 1] = {
                {group->GetRefX(), group->GetRefY()}, QString::number(compartment.number)};
          }
        }
        ++out.stands;
      }
      ++out.subCompartments;
    }
    ++out.compartments;
    if (Tgis_Oddeleni* odd = model.GetActualOddeleni())
      odd->Set_Taxator(taxators[static_cast<size_t>(compartment.number) % taxators.size()]);
  }
  lhc->AddElement(std::move(surveyorsOwned));
  model.SetUpdateAll(true);
  model.SetActualLHC(nullptr);
  out.beats = beats_;
  const TDoubleRect box = model.GetDoubleRect();
  out.extent = box;
}

void Builder::CollectBoundaries(DemoForest& out) {
  // Each grid edge with different groups on its two sides becomes a polyline through the same
  // cached vertices the rings used, so the boundaries match the group outlines exactly.
  for (int edge = 0; edge < grid_.EdgeCount(); ++edge) {
    const int kind = KindOf(edge);
    if (kind == 0) continue;
    const auto [n0, n1] = grid_.EdgeNodes(edge);
    Boundary b;
    b.kind = static_cast<BoundaryKind>(kind);
    b.points.push_back(grid_.nodes[static_cast<size_t>(n0)]);
    const Ring& inner = EdgePoints(edge);
    b.points.insert(b.points.end(), inner.begin(), inner.end());
    b.points.push_back(grid_.nodes[static_cast<size_t>(n1)]);
    b.box = BoxOf(b.points);
    out.boundaries.push_back(std::move(b));
  }
  for (const GroupDraft& g : groups_) {
    if (g.host < 0) continue;
    Boundary b;
    b.kind = BoundaryKind::Group;
    b.points = g.islandRing;
    // Enclave rings are stored open, so their first point is repeated here to close the line.
    b.points.push_back(g.islandRing.front());
    b.box = BoxOf(b.points);
    out.boundaries.push_back(std::move(b));
  }
}

// The order matters: the mask needs the grid, units need the mask, groups need stands, tracing
// needs the nodes, enclaves need traced rings, and names must exist before the model is built.
DemoForest Builder::Build() {
  MakeGrid();
  MakeMask();
  MakeUnits();
  MakeGroups();
  MergeSomeGroups();
  PlaceNodes();
  TraceGroups();
  MakeEnclaves();
  NameGroups();
  DemoForest out;
  BuildModel(out);
  CollectBoundaries(out);
  return out;
}

}  // namespace

// Fewer than 20 requested groups are raised to 20; the same count and seed repeat the same draws
// in every step.
DemoForest BuildDemoForest(int groups, uint64_t seed) {
  Builder builder(groups, seed);
  return builder.Build();
}

}  // namespace velmo::demo
