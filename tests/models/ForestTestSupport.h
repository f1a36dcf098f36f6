#pragma once
// Small forest models for the tests: squares and rings in model
// coordinates, outer rings clockwise (positive area, as the plan's data).

#include "models/ForestModel.h"

#include <initializer_list>
#include <utility>

namespace velmo::test {

// A clockwise square with its lower-left corner at (x, y).
inline TAreaElement* Square(double x, double y, double size) {
  auto* area = Create<TAreaElement>().release();
  area->AddXY(x, y + size);
  area->AddXY(x + size, y + size);
  area->AddXY(x + size, y);
  area->AddXY(x, y);
  return area;
}

inline TAreaElement* Ring(std::initializer_list<std::pair<double, double>> points) {
  auto* area = Create<TAreaElement>().release();
  for (const auto& [x, y] : points) area->AddXY(x, y);
  return area;
}

// A group with a square geometry of `size` metres at (x, y).
inline Tgis_PorostniSkupina* SquareGroup(Tgis_ForestModel& model, int odd, const QString& dil,
                                         const QString& por, const QString& psk, double x, double y,
                                         double size, int ls = 1) {
  Tgis_PorostniSkupina* group = model.CreateSkupina(612345, ls, odd, dil, por, psk);
  group->SetGeometry(Square(x, y, size));
  return group;
}

}  // namespace velmo::test
