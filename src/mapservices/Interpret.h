#pragma once
// Interpreters: tools that walk an element tree and turn the elements they
// recognise into drawing on a device. The map screen resets one interpreter
// of each kind to its device once per redraw and runs it over every visible
// background layer.

#include "framework/Tool.h"
#include "geometry/Device.h"

namespace velmo {

namespace tm {
// Redraw one element (the message's data).
inline constexpr int ReViewByElement = 35;
}  // namespace tm

class TInterpret : public TRecursor {
  VELMO_CLASS(TInterpret, TRecursor)

 public:
  TInterpret() = default;

  bool FNoRect = false;
  bool FNoResetReviewByELement = false;
  // Drawing for a printer; Reset hands it on to the sub-interpreters.
  bool FPrinting = false;

  // The drawing target. Referred to, never owned: the device belongs to
  // whoever made it (the map screen), and an interpreter freed before it
  // leaves it alone.
  TDevice* GetDevice() const { return FDevice.get(); }
  void SetDevice(TDevice* device) { FDevice = device; }
  // Adds a tool to the sub-interpreters; null is ignored.
  void AddSubInterpret(TTool* tool);
  void AddInterpret(TInterpret* interpret) { AddSubInterpret(interpret); }

  // Whether a walk of this interpreter is running (DoIt has not returned).
  bool Walking() const { return walking_; }

  bool QGoInside(TElement* element) override;
  bool QProcessBefore(TElement* element) override;
  // Hands the element to every sub-interpreter that takes its class.
  void Process(TElement* element) override;

  // ---- virtual operations, in slot order ----
  virtual void ProcessOutput(TElement* output);
  virtual bool IsItsClass(TElement* element);
  // Creates the sub-interpreters; runs once, before the first reset or walk
  // (a constructor cannot reach a subclass's override).
  virtual void SetSubInterprets();
  virtual void FreeSubInterprets();
  virtual void Reset(TDevice* device);
  virtual void Close();
  virtual void BeforeDoIt();
  virtual void AfterDoIt();
  virtual bool CanUniGoInside();
  virtual void On_tm_ReView(TVelmoMessage& message, bool& handled);
  virtual void On_tm_ReViewByElement(TVelmoMessage& message, bool& handled);

  void HandleMessage(TVelmoMessage& message, bool& handled) override;
  void SetBreak(bool value) override;
  // The walk over Input between BeforeDoIt and AfterDoIt. Returns at once
  // while busy; an exception inside ends the walk and is not passed on;
  // busy and break are clear afterwards.
  void DoIt() override;

 protected:
  void EnsureSubInterprets();
  // The sub-interpreters (tools of this technology that are interpreters),
  // read afresh because a walk may change the list.
  template <class F>
  void ForEachSubInterpret(F&& f) {
    for (int i = 0; i < ToolsCount(); ++i) {
      if (auto* sub = dynamic_cast<TInterpret*>(GetTool(i))) f(*sub);
    }
  }

 private:
  WeakRef<TDevice> FDevice;
  bool subInterpretsMade_ = false;
  bool walking_ = false;
};

// An interpreter that knows the model rectangle its device shows.
class TRectInterpret : public TInterpret {
  VELMO_CLASS(TRectInterpret, TInterpret)

 public:
  TRectInterpret() = default;

  double FMinX = 0.0;
  double FMinY = 0.0;
  double FMaxX = 0.0;
  double FMaxY = 0.0;

  TDoubleRect View() const { return {FMinX, FMinY, FMaxX, FMaxY}; }

  // The view becomes the device's clip region in model coordinates; under a
  // rotated device, the bounding box of the rotated view.
  void Reset(TDevice* device) override;
};

}  // namespace velmo
