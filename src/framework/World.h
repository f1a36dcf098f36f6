#pragma once
// The world: the root of the running system. It owns the main tool, the
// class registry (as "ObjectClasses"), the object model, the system register
// and a work place, knows the current user's identifier, delivers every
// framework message and reports unhandled exceptions.
//
// One world exists per process; the main tool creates it and publishes it as
// the global world, which framework code reaches through World().

#include "framework/Element.h"

#include "platform/Services.h"

#include <exception>
#include <memory>

namespace velmo {

class TTechnology;
class TSystemRegister;
class TVelmoClasses;

class TWorld : public TEntity {
  VELMO_CLASS(TWorld, TEntity)

 public:
  TWorld() = default;

  QString FUID;
  QString FTitle;

  // Called when the main tool is requested but absent; does nothing here.
  virtual void Error();
  // Shows "World Level Error :" followed by the message.
  virtual void HandleException(VObject* sender, const QString& message);
  void HandleException(VObject* sender, const std::exception& exception);

  // The main tool (Error first when there is none).
  TTechnology* GetMainTool();
  // The main tool without the Error call.
  TTechnology* MainToolField() const;
  // Frees the current main tool child, adds the new one and stores it.
  void SetMainTool(TTechnology* tool);

  // The global class registry, adopted as the child "ObjectClasses" on the
  // first call. The registry is kept alive elsewhere too, so freeing the
  // world only unlinks it.
  TVelmoClasses* GetObjectClasses();
  void SetObjectClasses(TVelmoClasses*) {}

  // Children created on first use: "Object model", "System register",
  // "Work place". The setters free the current child and adopt the new one.
  TEntity* GetObjectModel();
  void SetObjectModel(TEntity* model);
  TSystemRegister* GetSysReg();
  void SetSysReg(TSystemRegister* reg);
  TEntity* GetWorkPlace();
  void SetWorkPlace(TEntity* place);

  // What the published properties read: the children as they are, never
  // created or adopted, so that saving, dumping or walking a world changes
  // nothing in it.
  TVelmoClasses* ObjectClassesIfHeld() const;
  TEntity* ObjectModelIfAny() const { return FObjectModel.get(); }
  TSystemRegister* SysRegIfAny() const;
  TEntity* WorkPlaceIfAny() const { return FWorkPlace.get(); }

  QString GetTitle() const { return FTitle; }
  void SetTitle(const QString& title) { FTitle = title; }
  VObject* GetApplication() const { return FApplication.get(); }
  void SetApplication(VObject* application) { FApplication = application; }
  QString GetUID() const { return FUID; }
  void SetUID(const QString& uid) { FUID = uid; }

  // The bus subscriber: delivers the framework message to its receiver, or
  // to the main tool when it has none, then destroys it. A message whose
  // receiver died before delivery is destroyed undelivered. Exceptions inside
  // handlers are swallowed.
  void HandleRTLMessage(const void* sender, platform::BusMessage& message);

  // Subscribes HandleRTLMessage to the process-wide bus (once); the world
  // unsubscribes when it is destroyed.
  void SubscribeToBus();
  void UnsubscribeFromBus();

 protected:
  void BeforeDestruction() override;

 private:
  template <class T>
  void ExchangeChild(WeakRef<T>& field, T* element);

  WeakRef<TTechnology> FMainTool;
  WeakRef<TSystemRegister> FSystemRegister;
  WeakRef<TEntity> FWorkPlace;
  WeakRef<TEntity> FObjectModel;
  WeakRef<VObject> FApplication;
  std::weak_ptr<platform::MessageBus> bus_;
  int busToken_ = 0;
};

// The global world; null before a main tool has made one and again after
// that world is destroyed.
TWorld* World();
void SetWorld(TWorld* world);

}  // namespace velmo
