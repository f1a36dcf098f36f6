#include "framework/World.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Message.h"
#include "framework/Models.h"
#include "framework/Registration.h"
#include "framework/Tool.h"

#include <atomic>

namespace velmo {

namespace {
// Read from any thread (a tool on a worker may look at the world); set on
// the main thread.
std::atomic<TWorld*> gWorld{nullptr};
}  // namespace

TWorld* World() {
  return gWorld.load(std::memory_order_acquire);
}
void SetWorld(TWorld* world) {
  gWorld.store(world, std::memory_order_release);
}

void TWorld::Error() {}

void TWorld::HandleException(VObject*, const QString& message) {
  platform::userMessages().showMessage(QStringLiteral("World Level Error :") + message);
}

void TWorld::HandleException(VObject* sender, const std::exception& exception) {
  HandleException(sender, QString::fromUtf8(exception.what()));
}

template <class T>
void TWorld::ExchangeChild(WeakRef<T>& field, T* element) {
  T* old = field.get();
  // The field moves first: freeing the old main tool must already see that
  // it is no longer this world's main tool.
  field = element;
  if (old == element) return;
  if (old != nullptr) FreeElement(old);
  if (element != nullptr && IndexOf(element) < 0) AddElement(element);
}

TTechnology* TWorld::MainToolField() const {
  return FMainTool.get();
}

TTechnology* TWorld::GetMainTool() {
  TTechnology* tool = FMainTool.get();
  if (tool == nullptr) Error();
  return tool;
}

void TWorld::SetMainTool(TTechnology* tool) {
  ExchangeChild(FMainTool, tool);
}

TVelmoClasses* TWorld::GetObjectClasses() {
  TVelmoClasses* registry = VelmoClasses();
  if (registry == nullptr) return nullptr;
  if (IndexOf(registry) < 0) {
    registry->SetName(QStringLiteral("ObjectClasses"));
    AddElement(registry);
  }
  return registry;
}

TVelmoClasses* TWorld::ObjectClassesIfHeld() const {
  TVelmoClasses* registry = VelmoClasses();
  return registry != nullptr && IndexOf(registry) >= 0 ? registry : nullptr;
}

TEntity* TWorld::GetObjectModel() {
  if (TEntity* model = FObjectModel.get()) return model;
  auto* model = AddElement(Create<TOwnerEntity>(QStringLiteral("Object model")));
  FObjectModel = model;
  return model;
}

void TWorld::SetObjectModel(TEntity* model) {
  ExchangeChild(FObjectModel, model);
}

TSystemRegister* TWorld::SysRegIfAny() const {
  return FSystemRegister.get();
}

TSystemRegister* TWorld::GetSysReg() {
  if (TSystemRegister* reg = FSystemRegister.get()) return reg;
  auto* reg = AddElement(Create<TSystemRegister>(QStringLiteral("System register")));
  FSystemRegister = reg;
  return reg;
}

void TWorld::SetSysReg(TSystemRegister* reg) {
  ExchangeChild(FSystemRegister, reg);
}

TEntity* TWorld::GetWorkPlace() {
  if (TEntity* place = FWorkPlace.get()) return place;
  auto* place = AddElement(Create<TOwnerEntity>(QStringLiteral("Work place")));
  FWorkPlace = place;
  return place;
}

void TWorld::SetWorkPlace(TEntity* place) {
  ExchangeChild(FWorkPlace, place);
}

void TWorld::HandleRTLMessage(const void*, platform::BusMessage& message) {
  auto* wrapped = dynamic_cast<VelmoBusMessage*>(&message);
  if (wrapped == nullptr) return;
  Owned<TVelmoMessage> msg = wrapped->take();
  if (!msg) return;  // another world took it
  // Tools that quit inside this delivery are freed when the outermost one
  // has returned (the scope closes after the message is gone).
  DeliveryScope scope;
  try {
    bool handled = false;
    if (TElement* receiver = msg->FReceiver.get()) {
      receiver->HandleMessage(*msg, handled);
    } else if (msg->FReceiver.expired()) {
      // The addressee was freed while the message waited for delivery (a
      // worker's message queued behind the UI thread). It was meant for that
      // element alone, so nobody gets it.
    } else if (TTechnology* main = FMainTool.get()) {
      msg->FReceiver = main;
      main->HandleMessage(*msg, handled);
    }
  } catch (...) {
  }
  // A handler may have destroyed this world; only locals are touched now.
  msg.reset();
}

void TWorld::SubscribeToBus() {
  if (busToken_ != 0 && !bus_.expired()) return;
  std::shared_ptr<platform::MessageBus> bus = platform::sharedMessageBus();
  busToken_ = bus->subscribe([this](const void* sender, platform::BusMessage& message) {
    HandleRTLMessage(sender, message);
  });
  bus_ = bus;
}

void TWorld::UnsubscribeFromBus() {
  if (std::shared_ptr<platform::MessageBus> bus = bus_.lock()) bus->unsubscribe(busToken_);
  bus_.reset();
  busToken_ = 0;
}

void TWorld::BeforeDestruction() {
  TWorld* self = this;
  gWorld.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  // Children freed below may still send messages (a tool ending its
  // progress); they must not reach a world half torn down.
  UnsubscribeFromBus();
  TEntity::BeforeDestruction();
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TWorld, "Worlds", b) {
  b.prop("Application", &TWorld::GetApplication, nullptr)
      .prop("ApplicTitle", &TWorld::GetTitle, &TWorld::SetTitle)
      .prop("MainTool", &TWorld::MainToolField, &TWorld::SetMainTool)
      .prop("SystemRegister", &TWorld::SysRegIfAny, &TWorld::SetSysReg)
      .prop("ObjectClasses", &TWorld::ObjectClassesIfHeld, &TWorld::SetObjectClasses)
      .prop("WorkPlace", &TWorld::WorkPlaceIfAny, &TWorld::SetWorkPlace)
      .prop("ObjectModel", &TWorld::ObjectModelIfAny, &TWorld::SetObjectModel)
      .prop("UID", &TWorld::GetUID, &TWorld::SetUID);
}

void RegisterWorldClasses() {
  RegisterVelmoClass(&TWorld::staticClass());
  RegisterVelmoClass(&TPropertyModel::staticClass());
  RegisterVelmoClass(&TModelProperties::staticClass());
  RegisterVelmoClass(&TElementModel::staticClass());
  RegisterVelmoClass(&TToolModel::staticClass());
  RegisterVelmoClass(&TModelLink::staticClass());
  RegisterVelmoClass(&TSourceModelLink::staticClass());
  RegisterVelmoClass(&TDestinationModelLink::staticClass());
  RegisterVelmoClass(&TSystemRegister::staticClass());
}

}  // namespace velmo
