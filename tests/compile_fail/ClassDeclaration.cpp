// Declarations that must not compile. Built once per VELMO_BREAK_* case by
// the compile-fail tests; without any such define it must compile, which
// proves that the failures come from the checks and not from the snippet.

#include "framework/ClassBuilder.h"
#include "framework/Element.h"

#include <cstdint>

namespace velmo {

class TStand : public TOwnerEntity {
#if defined(VELMO_BREAK_WRONG_PARENT)
  // TStand is an owner entity, not a value element.
  VELMO_CLASS(TStand, TOwnerElement)
#else
  VELMO_CLASS(TStand, TOwnerEntity)
#endif
 public:
  int32_t FNumber = 0;
  double FArea = 0.0;
  QString FCode;
  bool FDone = false;
#if defined(VELMO_BREAK_UNSIGNED_64)
  uint64_t FBig = 0;
#else
  int64_t FBig = 0;
#endif
  int16_t FSmall = 0;
  void SetArea(float area) {
    FArea = area;
  }
};

// A class that inherits the table of its parent without a declaration of its
// own would be saved under the parent's name.
class TSubStand : public TStand {
#if !defined(VELMO_BREAK_MISSING_DECLARATION)
  VELMO_CLASS(TSubStand, TStand)
#endif
};

VELMO_DEFINE_CLASS(TStand, "Test", b) {
  b.prop("Number", &TStand::FNumber, &TStand::FNumber)
      .prop("Code", &TStand::FCode, &TStand::FCode)
      .prop("Done", &TStand::FDone, &TStand::FDone)
      .prop("Big", &TStand::FBig, &TStand::FBig)
      .prop("Small", &TStand::FSmall, &TStand::FSmall);
#if defined(VELMO_BREAK_SETTER_TYPE)
  // The setter takes a float while the field is a double: no silent cast.
  b.prop("Area", &TStand::FArea, &TStand::SetArea);
#else
  b.prop("Area", &TStand::FArea, &TStand::FArea);
#endif
}

#if !defined(VELMO_BREAK_MISSING_DECLARATION)
VELMO_DEFINE_CLASS(TSubStand, "Test", b) {}
#else
const ClassInfo& SubStandTable() {
  static const ClassInfo info = ClassBuilder<TSubStand>("Test").build();
  return info;
}
#endif

}  // namespace velmo
