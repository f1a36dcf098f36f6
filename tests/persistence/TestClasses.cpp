/*
 * Supplies the enum types and reflected property tables of the test element classes declared in
 * TestClasses.h. It also holds the teardown that lets a TTestStand free the elements its links
 * point to, and a registration call that tests may make any number of times.
 */
#include "TestClasses.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"

#include <mutex>

namespace velmo::test {

const EnumType& testKindEnum() {
  // A function-local static is built on the first call and shared by every property that refers to
  // it afterwards, so the reference returned stays valid for the whole run.
  static const EnumType type{
      QStringLiteral("TTestKind"),
      {QStringLiteral("kNone"), QStringLiteral("kPine"), QStringLiteral("kOak")}};
  return type;
}

const EnumType& testSpeciesEnum() {
  static const EnumType type{QStringLiteral("TTestSpecies"),
                             {QStringLiteral("sSmrk"), QStringLiteral("sBuk"),
                              QStringLiteral("sDub"), QStringLiteral("sJedle")}};
  return type;
}

void TTestStand::BeforeDestruction() {
  // Each link is cleared before its element may be destroyed. The element is destroyed only when
  // it is not the stand itself and HolderCount() is zero, so elements that something else still
  // holds survive the stand.
  for (WeakRef<TElement>* link : {&FLink1, &FLink2}) {
    TElement* owned = link->get();
    link->reset();
    if (owned != nullptr && owned != this && owned->HolderCount() == 0) DestroyElement(owned);
  }
  TOwnerEntity::BeforeDestruction();
}

VELMO_DEFINE_CLASS(TTestStand, "TestUnit", b) {
  b.prop("Code", &TTestStand::FCode, &TTestStand::FCode)
      .prop("Area", &TTestStand::FArea, &TTestStand::FArea)
      .prop("Stems", &TTestStand::FStems, &TTestStand::FStems)
      .prop("Flag", &TTestStand::FFlag, &TTestStand::FFlag)
      .enumeration("Kind", testKindEnum(), &TTestStand::FKind, &TTestStand::FKind)
      .set("Species", testSpeciesEnum(), &TTestStand::FSpecies, &TTestStand::FSpecies)
      .prop("Mark", &TTestStand::FMark, &TTestStand::FMark)
      .prop("Short", &TTestStand::FShort, &TTestStand::FShort)
      .stringKind(TypeKind::tkString)
      .prop("Link1", &TTestStand::GetLink1, &TTestStand::SetLink1)
      .prop("Link2", &TTestStand::GetLink2, &TTestStand::SetLink2)
      .prop("Big", &TTestStand::FBig, &TTestStand::FBig)
      .prop("Letter", &TTestStand::FLetter, &TTestStand::FLetter)
      .prop("Secret", &TTestStand::FSecret, &TTestStand::FSecret)
      .never();
}

VELMO_DEFINE_CLASS(TTestPoint, "TestUnit", b) {
  b.prop("X", &TTestPoint::FX, &TTestPoint::FX)
      .prop("Y", &TTestPoint::FY, &TTestPoint::FY)
      .prop("Note", &TTestPoint::FNote, &TTestPoint::FNote);
}

VELMO_DEFINE_CLASS(TTestOdd, "TestUnit", b) {
  // The null setter makes Counter readable but not assignable through the property.
  b.prop("Counter", &TTestOdd::FCounter, nullptr)
      .prop("Thing", &TTestOdd::FThing, &TTestOdd::FThing)
      .prop("Partner", &TTestOdd::GetPartner, &TTestOdd::SetPartner);
}

VELMO_DEFINE_CLASS(TTestUnregistered, "TestUnit", b) {}

void RegisterPersistenceTestClasses() {
  static std::once_flag once;
  // call_once makes repeat calls from several tests register each class only once;
  // TTestUnregistered is left out on purpose of its name.
  std::call_once(once, [] {
    RegisterVelmoClass(&TTestStand::staticClass());
    RegisterVelmoClass(&TTestPoint::staticClass());
    RegisterVelmoClass(&TTestOdd::staticClass());
  });
}

}  // namespace velmo::test
