/*
 * Sends the main tool's framework messages to callbacks the main window sets, tells the class
 * registry which fields of a progress report can be read and written, and registers this program's
 * classes once per process.
 */
#include "app/MainTool.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "mapservices/Registration.h"
#include "models/Registration.h"
#include "topology/Registration.h"

#include <mutex>

namespace velmo {

void TMainTool::On_tm_ReView(TVelmoMessage& message) {
  if (FOnReView) FOnReView(message);
}

// The base tool sees each message first. Only messages it leaves unhandled reach the switch, and
// the switch never sets handled itself.
void TMainTool::HandleMessage(TVelmoMessage& message, bool& handled) {
  TOldMainTool::HandleMessage(message, handled);
  if (handled) return;
  switch (message.FMessage) {
    case tm::ReView:
      On_tm_ReView(message);
      break;
    case tm::ShowUnitList:
      if (FOnShowUnitList) FOnShowUnitList();
      break;
    default:
      break;
  }
}

VELMO_DEFINE_CLASS(TMainTool, "Tarsa_Main", b) {}

VELMO_DEFINE_CLASS(TProgressElem, "Tarsa_Main", b) {
  b.prop("_ID", &TProgressElem::F_ID, &TProgressElem::F_ID)
      .prop("_Name", &TProgressElem::F_Name, &TProgressElem::F_Name)
      .prop("Min", &TProgressElem::FMin, &TProgressElem::FMin)
      .prop("Max", &TProgressElem::FMax, &TProgressElem::FMax)
      .prop("Progress", &TProgressElem::FProgress, &TProgressElem::FProgress)
      .prop("Text", &TProgressElem::FText, &TProgressElem::FText);
}

void RegisterAppClasses() {
  static std::once_flag once;
  // call_once makes repeated calls harmless. The library classes are registered before the two
  // classes defined here.
  std::call_once(once, [] {
    RegisterTopologyClasses();
    RegisterModelClasses();
    RegisterMapServicesClasses();
    RegisterVelmoClass(&TMainTool::staticClass());
    RegisterVelmoClass(&TProgressElem::staticClass());
  });
}

}  // namespace velmo
