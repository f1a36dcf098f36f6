#pragma once
// Lines and the brute-force bounds of quadtree queries.

#include "topology/QTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace velmo::test {

// A polyline through the points, owned by the model.
inline TPolyLineElement* NewLine(TEntity& model, const std::vector<TDoubleCoord>& points) {
  auto lineOwned = Create<TPolyLineElement>();
  auto* line = lineOwned.get();
  for (const TDoubleCoord& p : points) line->AddXY(p.X, p.Y);
  line->RecalculateRect();
  model.AddElement(std::move(lineOwned));
  return line;
}

inline TDoubleRect Widen(const TDoubleRect& r, double t) {
  return {r.MinX - t, r.MinY - t, r.MaxX + t, r.MaxY + t};
}

inline bool BoxesMeet(const TDoubleRect& a, const TDoubleRect& b) {
  return !(a.MinX > b.MaxX || a.MaxX < b.MinX || a.MinY > b.MaxY || a.MaxY < b.MinY);
}

// Some segment's box meets the rectangle.
inline bool SegmentBoxMeets(TPolyElement& line, const TDoubleRect& r) {
  for (int i = 1; i < line.GetCoordsCount(); ++i) {
    const TDoubleCoord a = line.GetOrientedCoord(i - 1, true);
    const TDoubleCoord b = line.GetOrientedCoord(i, true);
    const TDoubleRect s{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X),
                        std::max(a.Y, b.Y)};
    if (BoxesMeet(s, r)) return true;
  }
  return false;
}

inline std::set<TElement*> QueryAll(TQTree& tree, const TDoubleRect& q, double tolerance) {
  std::set<TElement*> found;
  TQTreeWalker walker;
  for (TElement* e =
           walker.GetFirstElementForRectangle(&tree, q.MinX, q.MinY, q.MaxX, q.MaxY, tolerance);
       e != nullptr; e = walker.GetNextElement())
    found.insert(e);
  return found;
}

// The exact test at insertion puts the answer between the lines whose
// segment boxes meet the widened query and those whose boxes do.
inline void ExpectQueryBetweenBounds(TQTree& tree, TEntity& model, const TDoubleRect& q,
                                     double tolerance) {
  const std::set<TElement*> found = QueryAll(tree, q, tolerance);
  const TDoubleRect w = Widen(q, tolerance);
  size_t within = 0;
  for (TElement* e : model.Elements()) {
    auto* shape = dynamic_cast<TPolyElement*>(e);
    if (shape == nullptr) continue;
    const bool lower = SegmentBoxMeets(*shape, w);
    const bool upper = BoxesMeet(shape->GetDoubleRect(), w);
    const bool got = found.count(e) > 0;
    if (lower) {
      EXPECT_TRUE(got) << "missed a line whose segment meets the query";
    }
    if (got) {
      EXPECT_TRUE(upper) << "answered a line whose box misses the query";
    }
    within += got ? 1 : 0;
  }
  EXPECT_EQ(within, found.size()) << "answered something that is no line of the model";
}

}  // namespace velmo::test
