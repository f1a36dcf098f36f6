#pragma once
// The main window's place in the framework's message system: the main tool
// that also redraws the map on request (message 34) and shows the list of
// known projects (message 54), and the progress reports it keeps for the
// busy indicator.

#include "framework/Tool.h"

#include <functional>

namespace velmo {

class TMainTool : public TOldMainTool {
  VELMO_CLASS(TMainTool, TOldMainTool)

 public:
  TMainTool() = default;

  // Set by the main window.
  std::function<void(TVelmoMessage& message)> FOnReView;
  std::function<void()> FOnShowUnitList;

  // Message 34: redraw the map, the route being recorded or the point being
  // edited, by the message's data.
  virtual void On_tm_ReView(TVelmoMessage& message);

  void HandleMessage(TVelmoMessage& message, bool& handled) override;
  TElement* GetOptions() override { return nullptr; }
  void SetOptions(TElement*) override {}
};

// One running progress report, named with the decimal text of its
// identifier.
class TProgressElem : public TOwnerEntity {
  VELMO_CLASS(TProgressElem, TOwnerEntity)

 public:
  TProgressElem() = default;

  int32_t FMax = 0;
  int32_t F_ID = 0;
  int32_t FMin = 0;
  int32_t FProgress = 0;
  QString F_Name;
  QString FText;
};

void RegisterAppClasses();

}  // namespace velmo
