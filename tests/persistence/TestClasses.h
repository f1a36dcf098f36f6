#pragma once
// Element classes of the persistence tests: one property of every kind a
// model file stores, and of the kinds it never stores.

#include "framework/Element.h"

#include <QChar>
#include <QString>

#include <cstdint>

namespace velmo::test {

// Counts the live instances of the class that holds it as a member, so that
// tests can tell whether a load freed what it did not hand over.
template <class Tag>
class LiveCounter {
 public:
  LiveCounter() { ++count(); }
  ~LiveCounter() { --count(); }
  LiveCounter(const LiveCounter&) = delete;
  LiveCounter& operator=(const LiveCounter&) = delete;
  static int& count() {
    static int instances = 0;
    return instances;
  }
};

enum class TestKind : uint8_t { None, Pine, Oak };
const EnumType& testKindEnum();     // kNone, kPine, kOak
const EnumType& testSpeciesEnum();  // elements of the Species set

// An entity with a property of every stored kind. The elements its Link
// properties refer to are its own unless a list holds them: they are freed
// with it (a property that owns its element, the way the model file's
// elements written in place are owned).
class TTestStand : public TOwnerEntity {
  VELMO_CLASS(TTestStand, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
  static int LiveCount() { return LiveCounter<TTestStand>::count(); }

  QString FCode;
  double FArea = 0.0;
  int32_t FStems = 0;
  bool FFlag = false;
  TestKind FKind = TestKind::None;
  uint32_t FSpecies = 0;
  char FMark = 'A';     // a constructor value other than zero
  QString FShort;       // published as tkString
  int64_t FBig = 0;     // tkInt64: never in a model file
  QChar FLetter;        // tkWChar: never in a model file
  int32_t FSecret = 0;  // not stored

  TElement* GetLink1() const { return FLink1.get(); }
  void SetLink1(TElement* e) { FLink1 = e; }
  TElement* GetLink2() const { return FLink2.get(); }
  void SetLink2(TElement* e) { FLink2 = e; }

 protected:
  void BeforeDestruction() override;

 private:
  WeakRef<TElement> FLink1;
  WeakRef<TElement> FLink2;
  LiveCounter<TTestStand> live_;
};

// A named element (no entity) with a float and a text.
class TTestPoint : public TNameElement {
  VELMO_CLASS(TTestPoint, TNameElement)

 public:
  using TNameElement::TNameElement;
  static int LiveCount() { return LiveCounter<TTestPoint>::count(); }
  double FX = 0.0;
  double FY = 0.0;
  QString FNote;

 private:
  LiveCounter<TTestPoint> live_;
};

// Properties a model file cannot hold well: stored but read-only, stored
// but referring to objects that are no elements, and an element property
// of a narrower class than the files may hold.
class TTestOdd : public TNameElement {
  VELMO_CLASS(TTestOdd, TNameElement)

 public:
  using TNameElement::TNameElement;
  int32_t FCounter = 0;
  VObject* FThing = nullptr;
  TTestStand* GetPartner() const { return FPartner.get(); }
  void SetPartner(TTestStand* stand) { FPartner = stand; }

 private:
  WeakRef<TTestStand> FPartner;
};

// A class that is never registered up front.
class TTestUnregistered : public TNameElement {
  VELMO_CLASS(TTestUnregistered, TNameElement)

 public:
  using TNameElement::TNameElement;
};

// Registers TTestStand, TTestPoint and TTestOdd.
void RegisterPersistenceTestClasses();

}  // namespace velmo::test
