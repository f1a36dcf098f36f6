#include "TestClasses.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"

#include <mutex>

namespace velmo::test {

const EnumType& testKindEnum() {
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
  for (WeakRef<TElement>* link : {&FLink1, &FLink2}) {
    TElement* owned = link->get();
    link->reset();
    if (owned != nullptr && owned != this && owned->HolderCount() == 0) DestroyElement(owned);
  }
  TOwnerEntity::BeforeDestruction();
}

const ClassInfo& TTestStand::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TTestStand>("TTestStand", &TOwnerEntity::staticClass(), "TestUnit")
          .prop<QString>("Code", &TTestStand::FCode, &TTestStand::FCode)
          .prop<double>("Area", &TTestStand::FArea, &TTestStand::FArea)
          .prop<int32_t>("Stems", &TTestStand::FStems, &TTestStand::FStems)
          .prop<bool>("Flag", &TTestStand::FFlag, &TTestStand::FFlag)
          .enumeration<TestKind>("Kind", testKindEnum(), &TTestStand::FKind, &TTestStand::FKind)
          .set("Species", testSpeciesEnum(), &TTestStand::FSpecies, &TTestStand::FSpecies)
          .prop<char>("Mark", &TTestStand::FMark, &TTestStand::FMark)
          .prop<QString>("Short", &TTestStand::FShort, &TTestStand::FShort)
          .kind(TypeKind::tkString)
          .prop<TElement*>("Link1", &TTestStand::GetLink1, &TTestStand::SetLink1)
          .prop<TElement*>("Link2", &TTestStand::GetLink2, &TTestStand::SetLink2)
          .prop<int64_t>("Big", &TTestStand::FBig, &TTestStand::FBig)
          .prop<QChar>("Letter", &TTestStand::FLetter, &TTestStand::FLetter)
          .prop<int32_t>("Secret", &TTestStand::FSecret, &TTestStand::FSecret)
          .never()
          .build();
  return info;
}

const ClassInfo& TTestPoint::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TTestPoint>("TTestPoint", &TNameElement::staticClass(), "TestUnit")
          .prop<double>("X", &TTestPoint::FX, &TTestPoint::FX)
          .prop<double>("Y", &TTestPoint::FY, &TTestPoint::FY)
          .prop<QString>("Note", &TTestPoint::FNote, &TTestPoint::FNote)
          .build();
  return info;
}

const ClassInfo& TTestOdd::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TTestOdd>("TTestOdd", &TNameElement::staticClass(), "TestUnit")
          .prop<int32_t>("Counter", &TTestOdd::FCounter, nullptr)
          .prop<VObject*>("Thing", &TTestOdd::FThing, &TTestOdd::FThing)
          .prop<TTestStand*>("Partner", &TTestOdd::GetPartner, &TTestOdd::SetPartner)
          .build();
  return info;
}

const ClassInfo& TTestUnregistered::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TTestUnregistered>("TTestUnregistered", &TNameElement::staticClass(), "TestUnit")
          .build();
  return info;
}

void RegisterPersistenceTestClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterVelmoClass(&TTestStand::staticClass());
    RegisterVelmoClass(&TTestPoint::staticClass());
    RegisterVelmoClass(&TTestOdd::staticClass());
  });
}

}  // namespace velmo::test
