#pragma once
// Helpers of the geometry element tests: shapes from rings, ownership of a
// created element, and a world that delivers messages.

#include "framework/Element.h"
#include "framework/Tool.h"  // World.h needs TTechnology complete
#include "framework/World.h"
#include "geometry/GeoTypes.h"

#include <QString>

#include <vector>

namespace velmo::test {

// A shape with coordinate children at the ring's vertices, and its rectangle.
template <class T>
Owned<T> NewShape(const std::vector<TDoubleCoord>& ring) {
  auto shape = Create<T>();
  for (const TDoubleCoord& p : ring) shape->AddXY(p.X, p.Y);
  shape->RecalculateRect();
  return shape;
}

// Takes over a new element handed out by pointer.
template <class T>
Owned<T> Adopt(T* element) {
  return Owned<T>(element);
}

// A world that delivers messages, with a user.
class WorldScope {
 public:
  WorldScope() : world_(Create<TWorld>()) {
    world_->SetUID(QStringLiteral("hajny"));
    world_->SubscribeToBus();
    SetWorld(world_.get());
  }
  ~WorldScope() {
    SetWorld(nullptr);
    world_->UnsubscribeFromBus();
  }
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;

 private:
  Owned<TWorld> world_;
};

}  // namespace velmo::test
