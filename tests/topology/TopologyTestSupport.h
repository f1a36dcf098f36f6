#pragma once
// Helpers of the topology tests.

#include "framework/Element.h"
#include "framework/Tool.h"  // World.h needs TTechnology complete
#include "framework/World.h"

namespace velmo::test {

// A world that delivers messages for the lifetime of the object.
class WorldScope {
 public:
  WorldScope() : world_(Create<TWorld>()) {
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
