#pragma once
// The demo forest management unit, made from a seed: a grid of cells of
// 75-115 m with jittered corners is cut into compartments (straight lines,
// like the rides of a real plan), sub-compartments, stands and stand groups
// of 1-4 cells; an irregular outline and clearings leave cells out. Every
// cell edge on a boundary becomes one wavy polyline shared, vertex for
// vertex, by the polygons on both sides. A few groups get an enclave group
// as a hole, a few consist of two separate parts.

#include "models/ForestModel.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace velmo::demo {

// What a boundary separates, from the smallest unit up.
enum class BoundaryKind : uint8_t {
  Group = 1,
  Stand = 2,
  SubCompartment = 3,
  Compartment = 4,
  ForestEdge = 5
};

struct Boundary {
  BoundaryKind kind = BoundaryKind::Group;
  std::vector<TDoubleCoord> points;  // both end points included
  TDoubleRect box;
};

struct MapLabel {
  TDoubleCoord at;
  QString text;
};

struct DemoForest {
  Owned<Tgis_ForestModel> model;
  // Every boundary once, for drawing the stand map.
  std::vector<Boundary> boundaries;
  // Compartment numbers at a point inside each compartment.
  std::vector<MapLabel> compartmentLabels;
  TDoubleRect extent;  // the unit's bounding box
  int beats = 0;
  int compartments = 0;
  int subCompartments = 0;
  int stands = 0;
  int groups = 0;
  int groupsWithHoles = 0;
  int multiPartGroups = 0;
  int64_t vertices = 0;  // of the stand-group geometries (holes and parts included)
};

// The unit code, name and plan start year of the demo unit.
inline constexpr int32_t kDemoUnitCode = 612345;
inline constexpr int32_t kDemoPlanYear = 2021;

// A unit of about `groups` stand groups (at least 20), the same for the same
// seed. The model is complete: boxes updated, label points placed.
DemoForest BuildDemoForest(int groups, uint64_t seed);

}  // namespace velmo::demo
