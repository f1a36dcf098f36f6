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
T* NewShape(const std::vector<TDoubleCoord>& ring) {
  auto* shape = Create<T>();
  for (const TDoubleCoord& p : ring) shape->AddXY(p.X, p.Y);
  shape->RecalculateRect();
  return shape;
}

// Takes over an element made by Create.
template <class T>
ElementPtr<T> Owned(T* element) {
  return ElementPtr<T>(element);
}

// A world that delivers messages, with a user.
class WorldScope {
 public:
  WorldScope() : world_(MakeOwned<TWorld>()) {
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
  ElementPtr<TWorld> world_;
};

}  // namespace velmo::test
