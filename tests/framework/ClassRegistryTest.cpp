/*
 * Tests the property and class-registry framework. TAllKinds publishes one property of each kind
 * the builder supports. Those properties are driven through the text setter and getter, the
 * generic PropValue accessors and the typed integer and real accessors, and the tests require all
 * three paths to agree. The rest covers the class registry: case-insensitive lookup, sorted
 * insertion with duplicates, entries shared between a global and a per-file registry, lookups from
 * several threads, and the per-property metadata an entry exposes. The last tests check instance
 * copies, the self-check report on the message bus and a golden listing of all registered classes.
 */
#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Message.h"
#include "framework/PropertyAccess.h"

#include "GoldenListing.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace velmo {
namespace {

enum class TColorKind : uint8_t { ckRed, ckGreen, ckBlue };

// The same static EnumType describes both the enum property and the set property. For the set, its
// value names select bits by ordinal.
const EnumType& colorEnum() {
  static const EnumType type{
      QStringLiteral("TColorKind"),
      {QStringLiteral("ckRed"), QStringLiteral("ckGreen"), QStringLiteral("ckBlue")}};
  return type;
}

// One published property of every kind the framework handles.
class TAllKinds : public TOwnerEntity {
  VELMO_CLASS(TAllKinds, TOwnerEntity)

 public:
  int32_t FInt = 0;
  char FChar = 0;
  TColorKind FEnum = TColorKind::ckGreen;
  double FFloat = 0;
  QString FStr;
  uint32_t FSet = 0;
  TElement* FObj = nullptr;
  MethodValue FMethod;
  QChar FWChar;
  int64_t FInt64 = 0;
  bool FBool = false;
  uint8_t FByte = 0;
};

// The chain registers the properties in this order. "ReadOnly" reuses FInt's getter with a null
// setter, so writes through it have nothing to call.
VELMO_DEFINE_CLASS(TAllKinds, "Test", b) {
  b.prop("Int", &TAllKinds::FInt, &TAllKinds::FInt)
      .prop("Char", &TAllKinds::FChar, &TAllKinds::FChar)
      .enumeration("Enum", colorEnum(), &TAllKinds::FEnum, &TAllKinds::FEnum)
      .prop("Float", &TAllKinds::FFloat, &TAllKinds::FFloat)
      .prop("Str", &TAllKinds::FStr, &TAllKinds::FStr)
      .set("Set", colorEnum(), &TAllKinds::FSet, &TAllKinds::FSet)
      .prop("Obj", &TAllKinds::FObj, &TAllKinds::FObj)
      .prop("Method", &TAllKinds::FMethod, &TAllKinds::FMethod)
      .prop("WChar", &TAllKinds::FWChar, &TAllKinds::FWChar)
      .prop("Int64", &TAllKinds::FInt64, &TAllKinds::FInt64)
      .prop("Bool", &TAllKinds::FBool, &TAllKinds::FBool)
      .prop("Byte", &TAllKinds::FByte, &TAllKinds::FByte)
      .prop("ReadOnly", &TAllKinds::FInt, nullptr)
      .never();
}

// Feeds text into each property and reads it back. Messages are captured so the test can tell a
// write that is refused with a report apart from one that is silently reset or ignored.
TEST(PropertyText, RoundTripsOfEveryKind) {
  test::CapturedMessages messages;
  auto obj = Create<TAllKinds>();
  auto live = Create<TNameElement>(QStringLiteral("target"));
  const QString liveHandle = QString::number(live->liveHandle());
  const QString address = QString::number(reinterpret_cast<quintptr>(live.get()));

  struct Case {
    const char* property;
    QString input;
    QString expected;
  };
  // Rows run in order on one object, so a row marked unchanged expects the value left by the row
  // before it. Bad integer or float text resets the field to 0. Unknown enum, set or bool text
  // leaves the field alone. A raw pointer is not accepted in place of a live handle. "ckBlue"
  // gives set value 4 because ckBlue has ordinal 2 and 1 << 2 = 4.
  const Case cases[] = {
      {"Int", QStringLiteral("12"), QStringLiteral("12")},
      {"Int", QStringLiteral("-2147483648"), QStringLiteral("-2147483648")},
      {"Int", QStringLiteral("12abc"), QStringLiteral("0")},
      {"Int", QStringLiteral("4294967296"), QStringLiteral("0")},
      {"Int", QStringLiteral(" 7 "), QStringLiteral("7")},
      {"Char", QStringLiteral("AB"), QStringLiteral("A")},
      {"Char", QString(), QString()},
      {"Enum", QStringLiteral("ckBlue"), QStringLiteral("ckBlue")},
      {"Enum", QStringLiteral("CKRED"), QStringLiteral("ckRed")},
      {"Enum", QStringLiteral("1"), QStringLiteral("ckGreen")},
      {"Enum", QStringLiteral("purple"), QStringLiteral("ckGreen")},  // unchanged
      {"Float", QStringLiteral("12,5"), QStringLiteral("12.5")},
      {"Float", QStringLiteral("-0.001"), QStringLiteral("-0.001")},
      {"Float", QStringLiteral("1,2.5"), QStringLiteral("0")},
      {"Float", QString(), QStringLiteral("0")},
      {"Float", QStringLiteral("-650123.456"), QStringLiteral("-650123.456")},
      {"Str", QStringLiteral("Obálka"), QStringLiteral("Obálka")},
      {"Set", QStringLiteral("5"), QStringLiteral("5")},
      {"Set", QStringLiteral("ckBlue"), QStringLiteral("4")},
      {"Set", QStringLiteral("nothing"), QStringLiteral("4")},  // unchanged
      {"Obj", liveHandle, liveHandle},
      {"Obj", QStringLiteral("0"), QStringLiteral("0")},
      {"Obj", address, QStringLiteral("0")},
      {"Obj", QStringLiteral("rubbish"), QStringLiteral("0")},
      {"Method", QStringLiteral("123;456"), QStringLiteral("0;0")},
      {"WChar", QStringLiteral("Žebro"), QStringLiteral("Ž")},
      {"Int64", QStringLiteral("9223372036854775807"), QStringLiteral("9223372036854775807")},
      {"Int64", QStringLiteral("9223372036854775808"), QStringLiteral("0")},
      {"Bool", QStringLiteral("TRUE"), QStringLiteral("True")},
      {"Bool", QStringLiteral("yes"), QStringLiteral("True")},  // unchanged
      {"Bool", QStringLiteral("false"), QStringLiteral("False")},
      {"Bool", QStringLiteral("1"), QStringLiteral("True")},
      {"Byte", QStringLiteral("255"), QStringLiteral("255")},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromLatin1(c.property);
    SCOPED_TRACE(c.property + std::string(" <- ") + c.input.toStdString());
    obj->SetPropertyStringByName(name, c.input);
    EXPECT_EQ(obj->GetPropertyStringByName(name), c.expected);
  }
  // Read-only properties ignore writes.
  obj->FInt = 3;
  // The getter still answers through the shared FInt field, so 3 shows the null setter ignored
  // "5".
  obj->SetPropertyStringByName(QStringLiteral("ReadOnly"), QStringLiteral("5"));
  EXPECT_EQ(obj->GetPropertyStringByName(QStringLiteral("ReadOnly")), QStringLiteral("3"));
  // None of the rows above reported anything, including those that reset a field to 0.
  EXPECT_TRUE(messages.texts().empty());
  // A value the field cannot hold is refused, not cut to its low bits.
  obj->SetPropertyStringByName(QStringLiteral("Byte"), QStringLiteral("300"));
  // 300 does not fit in a byte, so the field keeps 255 from the last table row and exactly one
  // message is raised.
  EXPECT_EQ(obj->GetPropertyStringByName(QStringLiteral("Byte")), QStringLiteral("255"));
  EXPECT_EQ(messages.texts(),
            std::vector<QString>{QStringLiteral("Error filling property Byte by string 300")});
}

TEST(PropertyText, ObjectOfTheWrongClassIsReported) {
  test::CapturedMessages messages;
  auto holder = Create<TVelmoClassProperty>();  // has no object property
  auto message = Create<TVelmoMessage>();
  auto target = Create<TElement>();
  // The message's Data property takes an element's live handle and resolves it to the same
  // pointer.
  message->SetPropertyStringByName(QStringLiteral("Data"), QString::number(target->liveHandle()));
  EXPECT_EQ(message->FData, target.get());
  // A setter typed for another class fails and is reported, not stored.
  PropertyInfo p;
  p.name = QStringLiteral("Entry");
  p.kind = TypeKind::tkClass;
  p.set = [](VObject&, const PropValue& v) { detail::fromPropValue<TVelmoClass*>(v); };
  SetPropByString(holder.get(), p, QString::number(target->liveHandle()));
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], QStringLiteral("Error filling property Entry by string ") +
                                     QString::number(target->liveHandle()));
}

TEST(ClassRegistry, LooksUpCaseInsensitivelyAndRaisesForUnknownNames) {
  ASSERT_NE(VelmoClasses(), nullptr);
  // Lookup ignores case, and a name that is not registered yields nullptr instead of raising.
  EXPECT_EQ(GetVelmoClass(QStringLiteral("tentity")), &TEntity::staticClass());
  EXPECT_EQ(GetVelmoClass(QStringLiteral("TVELMOCLASSES")), &TVelmoClasses::staticClass());
  EXPECT_EQ(GetVelmoClass(QStringLiteral("TAliases")), nullptr);  // not registered
  try {
    // FindClass raises EClassNotFound for an unknown name, carrying the text checked below.
    VelmoClasses()->FindClass(QStringLiteral("TNeznama"));
    FAIL() << "FindClass must raise";
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Velmo nenašel třídu TNeznama"));
  }
}

TEST(ClassRegistry, DuplicatesLandNextToTheirTwinAndOrderHolds) {
  auto registry = Create<TVelmoClasses>();
  registry->AddClass(&TEntity::staticClass());
  registry->AddClass(&TElement::staticClass());
  registry->AddClass(&TEntity::staticClass());
  registry->AddClass(&TQuickEntity::staticClass());
  // The sorted order is TElement, TEntity, TEntity, TQuickEntity, so the duplicate sits right next
  // to its twin at indices 1 and 2.
  ASSERT_EQ(registry->ElementsCount(), 4);
  EXPECT_EQ(registry->Entry(1)->GetName(), QStringLiteral("TEntity"));
  EXPECT_EQ(registry->Entry(2)->GetName(), QStringLiteral("TEntity"));
  EXPECT_EQ(registry->GetClass(QStringLiteral("tentity")), &TEntity::staticClass());

  // Random names: the insertion point keeps the entries sorted.
  auto sorted = Create<TVelmoClasses>();
  // A fixed seed keeps the run repeatable. Names are one to three letters from a to d, so 300
  // draws produce many duplicates.
  std::mt19937 rng(7);
  QStringList names;
  for (int i = 0; i < 300; ++i) {
    QString name;
    for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
      name += QChar(u'a' + static_cast<char16_t>(rng() % 4));
    }
    names << name;
    auto* entry = Create<TVelmoClass>().release();
    entry->SetName(name);
    sorted->AddVelmoClass(entry);
    // Adding an entry leaves it as the registry's current class.
    EXPECT_EQ(sorted->FActualClass, entry);
  }
  // Neighbours compare case-insensitively in non-decreasing order, which is the order the lookup
  // depends on.
  for (int i = 1; i < sorted->ElementsCount(); ++i) {
    EXPECT_LE(
        sorted->Entry(i - 1)->GetName().compare(sorted->Entry(i)->GetName(), Qt::CaseInsensitive),
        0);
  }
  for (const QString& n : names) EXPECT_NE(sorted->GetVelmoClassByName(n.toUpper()), nullptr);
  // The letter e is never generated, so this name cannot be present.
  EXPECT_EQ(sorted->GetVelmoClassByName(QStringLiteral("e")), nullptr);
}

TEST(ClassRegistry, AnEntryThatLeftTheRegistryIsNotFound) {
  auto registry = Create<TVelmoClasses>();
  TVelmoClass* first = registry->AddClass(&TEntity::staticClass());
  TVelmoClass* twin = registry->AddClass(&TEntity::staticClass());
  // FreeElement goes through the generic list code, and the registry's own lookup must no longer
  // return the freed entry.
  registry->FreeElement(first);  // through the generic list operation
  EXPECT_EQ(registry->GetVelmoClassByName(QStringLiteral("TENTITY")), twin);
  registry->RemoveElement(twin);
  EXPECT_EQ(registry->GetVelmoClassByName(QStringLiteral("TEntity")), nullptr);
  // The twin was only removed from the registry, so the test destroys it itself.
  DestroyElement(twin);
}

TEST(ClassRegistryThreads, LookupsFromManyThreadsWriteNothing) {
  // Project opening creates elements on a worker while the UI thread looks
  // classes up too; run under ThreadSanitizer.
  const QStringList names = {QStringLiteral("tentity"), QStringLiteral("TOwnerEntity"),
                             QStringLiteral("tvelmoclass"), QStringLiteral("Nope")};
  TVelmoClass* before = VelmoClasses()->FActualClass;
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int t = 0; t < 4; ++t) {
    // Each of 2000 iterations cycles through the four names. Three of the four are registered, so
    // each thread gets 1500 hits.
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (GetVelmoClass(names[i % names.size()]) != nullptr) ++found;
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads times 1500 hits each gives 6000.
  EXPECT_EQ(found.load(), 4 * 1500);
  // The current-class pointer is unchanged, so lookups left it alone.
  EXPECT_EQ(VelmoClasses()->FActualClass, before);
}

TEST(ClassRegistry, AccessorsRefuseInstancesOfOtherClasses) {
  // By index, a property of one class can be offered an instance of another
  // (a loader mapping a file's class record onto the wrong element, say):
  // the accessor refuses instead of casting.
  const PropertyInfo* value = TStringEntity::staticClass().property(u"Value");
  ASSERT_NE(value, nullptr);
  // Each property records the class that declared it: Value comes from TStringEntity, while the
  // inherited Name comes from TElement.
  EXPECT_EQ(value->declaringClass.get(), &TStringEntity::staticClass());
  EXPECT_EQ(TStringEntity::staticClass().property(u"Name")->declaringClass.get(),
            &TElement::staticClass());
  auto other = Create<TAllKinds>();
  other->FStr = QStringLiteral("kept");
  // TAllKinds is not a TStringEntity, so both accessors throw PropertyError, and FStr shows
  // nothing was written.
  EXPECT_THROW(value->get(*other), PropertyError);
  EXPECT_THROW(value->set(*other, QStringLiteral("x")), PropertyError);
  EXPECT_EQ(other->FStr, QStringLiteral("kept"));
  // FillWithData turns the refusal into "Err " followed by the property name instead of letting it
  // escape.
  EXPECT_EQ(FillWithData(other.get(), *value), QStringLiteral("Err Value"));
  // The inherited accessors work on every descendant.
  auto entity = Create<TStringEntity>();
  entity->SetName(QStringLiteral("a"));
  EXPECT_EQ(FillWithData(entity.get(), *TStringEntity::staticClass().property(u"Name")),
            QStringLiteral("a"));
}

TEST(ClassRegistry, KindsFollowTheValueTypes) {
  const ClassInfo& c = TAllKinds::staticClass();
  EXPECT_EQ(c.property(u"Int")->kind, TypeKind::tkInteger);
  // A uint8_t field is still reported as tkInteger, and bool as tkEnumeration. A TElement* field
  // records TElement as its property class.
  EXPECT_EQ(c.property(u"Byte")->kind, TypeKind::tkInteger);
  EXPECT_EQ(c.property(u"Int64")->kind, TypeKind::tkInt64);
  EXPECT_EQ(c.property(u"WChar")->kind, TypeKind::tkWChar);
  EXPECT_EQ(c.property(u"Bool")->kind, TypeKind::tkEnumeration);
  EXPECT_EQ(c.property(u"Obj")->propClass.get(), &TElement::staticClass());
  EXPECT_EQ(c.name, QStringLiteral("TAllKinds"));
  EXPECT_EQ(c.parent, &TOwnerEntity::staticClass());
  EXPECT_TRUE(HasOwnDeclaration(*Create<TAllKinds>()));
  // A local subclass without its own VELMO_CLASS inherits the parent's declaration, and
  // HasOwnDeclaration sees that.
  class TUndeclared : public TAllKinds {};
  EXPECT_FALSE(HasOwnDeclaration(*Create<TUndeclared>()));
}

TEST(ClassRegistry, TypedNumberPathsAnswerAsGetAndSetDo) {
  const ClassInfo& c = TAllKinds::staticClass();
  for (const char16_t* name : {u"Enum", u"Bool", u"Char", u"WChar", u"Str", u"Obj"}) {
    const PropertyInfo* p = c.property(name);
    // Non-numeric properties have no typed number accessors, so callers must fall back to get and
    // set.
    EXPECT_FALSE(p->getReal || p->setReal || p->getInteger || p->setInteger)
        << QString::fromUtf16(name).toStdString();
  }
  // The values include some out of range for a byte (256) and for int32 (UINT32_MAX and above), so
  // the refusal paths are compared too.
  const int64_t integers[] = {
      0, 1, -1, 255, 256, INT32_MIN, INT32_MAX, UINT32_MAX, int64_t{UINT32_MAX} + 1, INT64_MIN};
  for (const char16_t* name : {u"Int", u"Set", u"Int64", u"Byte"}) {
    const PropertyInfo* p = c.property(name);
    ASSERT_TRUE(p->getInteger && p->setInteger) << QString::fromUtf16(name).toStdString();
    for (const int64_t value : integers) {
      SCOPED_TRACE(QString::fromUtf16(name).toStdString() + " " + std::to_string(value));
      // Fresh objects for each value keep one path's result from leaking into the other's.
      auto generic = Create<TAllKinds>();
      auto typed = Create<TAllKinds>();
      bool genericThrew = false;
      bool typedThrew = false;
      try {
        p->set(*generic, value);
      } catch (const PropertyError&) {
        genericThrew = true;
      }
      try {
        p->setInteger(*typed, value);
      } catch (const PropertyError&) {
        typedThrew = true;
      }
      EXPECT_EQ(typedThrew, genericThrew);
      EXPECT_EQ(p->get(*typed), p->get(*generic));
      // getInteger must agree with the generic getter once its result is wrapped in a PropValue.
      EXPECT_EQ(PropValue(p->getInteger(*typed)), p->get(*typed));
    }
  }
  const PropertyInfo* real = c.property(u"Float");
  ASSERT_TRUE(real->getReal && real->setReal);
  EXPECT_FALSE(real->getInteger || real->setInteger);
  for (const double value :
       {0.0, -0.0, 1.5, -650123.456, 1e300, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    auto generic = Create<TAllKinds>();
    auto typed = Create<TAllKinds>();
    real->set(*generic, value);
    real->setReal(*typed, value);
    // Bit patterns are compared so that -0.0 and NaN must match exactly. Plain double equality
    // would treat -0.0 as 0.0 and never match NaN.
    EXPECT_EQ(std::bit_cast<uint64_t>(typed->FFloat), std::bit_cast<uint64_t>(generic->FFloat));
    EXPECT_EQ(std::bit_cast<uint64_t>(real->getReal(*typed)),
              std::bit_cast<uint64_t>(std::get<double>(real->get(*generic))));
  }
}

TEST(ClassRegistry, SharedEntriesSurviveAPerFileRegistry) {
  TVelmoClass* entry = VelmoClasses()->GetVelmoClassByName(QStringLiteral("TEntity"));
  ASSERT_NE(entry, nullptr);
  {
    auto perFile = Create<TVelmoClasses>();
    // Adding an existing entry to a second registry shares it instead of copying it: it keeps FID
    // 0 and gains a second owner.
    perFile->AddVelmoClass(entry);
    EXPECT_EQ(entry->FID, 0);
    EXPECT_EQ(entry->GetOwnersCount(), 2);
  }
  // When the per-file registry goes out of scope it drops only its own ownership, and the global
  // registry still resolves the class.
  EXPECT_EQ(entry->GetOwnersCount(), 1);
  EXPECT_EQ(VelmoClasses()->GetClass(QStringLiteral("TEntity")), &TEntity::staticClass());
}

TEST(ClassRegistry, EntryDescribesItsProperties) {
  TVelmoClass* entry = VelmoClasses()->GetVelmoClassByName(QStringLiteral("TStringEntity"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetPropertyStringByName(QStringLiteral("ElementClassName")),
            QStringLiteral("TStringEntity"));
  EXPECT_EQ(entry->GetPropertyStringByName(QStringLiteral("AncestorClassName")),
            QStringLiteral("TOwnerEntity"));
  // PropertyIndex ignores case, and the entry reports the declared spelling "Value".
  const int value = entry->PropertyIndex(QStringLiteral("value"));
  EXPECT_EQ(entry->GetPropertyName(value), QStringLiteral("Value"));
  EXPECT_EQ(entry->GetPropertyTypeKind(value), TypeKind::tkUString);
  EXPECT_TRUE(entry->GetPropertyStored(value));
  // Indices 0 and 1 are ID and Name. At class level a stored predicate has no object to evaluate,
  // so it counts as true.
  EXPECT_FALSE(entry->GetPropertyStored(0));  // ID
  EXPECT_TRUE(entry->GetPropertyStored(1));   // Name: a predicate counts as true here
  EXPECT_TRUE(entry->GetPropertyIsWriteOnly(entry->PropertyIndex(QStringLiteral("NextElement"))));
  EXPECT_TRUE(entry->GetPropertyIsReadOnly(entry->PropertyIndex(QStringLiteral("Count"))));
  EXPECT_EQ(entry->GetPropertyClass(entry->PropertyIndex(QStringLiteral("NextElement"))),
            &TElement::staticClass());
  // The entry holds one child per property, each describing that property.
  EXPECT_EQ(entry->ElementsCount(), entry->FPropCount);  // one child per property
  auto* first = dynamic_cast<TVelmoClassProperty*>(entry->Get(1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), QStringLiteral("Name"));
  EXPECT_EQ(first->GetPropertyStringByName(QStringLiteral("TypeKind")),
            QStringLiteral("tkUString"));

  // Bound to an instance, the stored rule is evaluated on it.
  auto named = Create<TStringEntity>();
  auto instance = Create<TVelmoInstance>(named.get());
  // Bound to an instance, the predicate is evaluated on that object: an empty name is not stored,
  // and a set name is.
  EXPECT_FALSE(instance->GetPropertyStored(1));
  named->SetName(QStringLiteral("x"));
  EXPECT_TRUE(instance->GetPropertyStored(1));
}

TEST(ClassRegistry, InstanceCopyTakesStoredValuesButNoChildren) {
  auto source = Create<TAllKinds>();
  source->SetName(QStringLiteral("zdroj"));
  source->FInt = 42;
  source->FFloat = -1.5;
  source->FEnum = TColorKind::ckBlue;
  source->FStr = QStringLiteral("text");
  auto target = Create<TElement>();
  source->FObj = target.get();
  source->AddElement(Create<TElement>());
  // CreateElementCopy produces an object of the source's class, filled from its stored property
  // values.
  Owned<TElement> copyElement(CreateElementCopy(source.get()));
  auto* copy = dynamic_cast<TAllKinds*>(copyElement.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), QStringLiteral("zdroj"));
  EXPECT_EQ(copy->FInt, 42);
  EXPECT_EQ(copy->FFloat, -1.5);
  EXPECT_EQ(copy->FEnum, TColorKind::ckBlue);
  EXPECT_EQ(copy->FStr, QStringLiteral("text"));
  // The object reference is copied as the same pointer, and the child added to the source is not
  // carried over.
  EXPECT_EQ(copy->FObj, target.get());
  EXPECT_EQ(copy->ElementsCount(), 0);
  // ID is not stored, so the copy keeps -1.
  EXPECT_EQ(copy->FID, -1);  // ID is never stored
}

TEST(ClassRegistry, SelfCheckReportsNonElementObjectProperties) {
  class TForeign : public VObject {};
  // Static, so these ClassInfo objects outlive every pointer taken to them, including the one the
  // entry is given.
  static const ClassInfo foreign = [] {
    ClassInfo c;
    c.name = QStringLiteral("TForeign");
    c.parent = &VObject::staticClass();
    return c;
  }();
  auto entry = Create<TVelmoClass>();
  static const ClassInfo cls = [] {
    // Starts from TOwnerEntity's description and adds a class-kind property whose class derives
    // from VObject but not from TElement.
    ClassInfo c = TOwnerEntity::staticClass();
    c.name = QStringLiteral("TWithForeign");
    c.parent = &TOwnerEntity::staticClass();
    PropertyInfo p;
    p.name = QStringLiteral("Foreign");
    p.kind = TypeKind::tkClass;
    p.propClass = &foreign;
    c.properties.push_back(p);
    return c;
  }();
  entry->SetElementClass(&cls);
  std::vector<QString> texts;
  // Collects only the text messages carried on the bus during the self-check.
  const int token = platform::messageBus().subscribe([&](const void*, platform::BusMessage& m) {
    if (auto* w = dynamic_cast<VelmoBusMessage*>(&m)) {
      if (auto* t = dynamic_cast<TVelmoTextMessage*>(w->message()))
        texts.push_back(t->FMessageText);
    }
  });
  entry->SelfCHeck();
  // Unsubscribing before the asserts keeps the handler, which refers to the local vector, from
  // running after the test.
  platform::messageBus().unsubscribe(token);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QStringLiteral("TWithForeign property \"Foreign\" is not Element"));
}

TEST(ClassRegistry, StoredGettersCreateNothing) {
  test::ExpectStoredGettersCreateNothing({});
}

TEST(ClassRegistry, GoldenListingOfRegisteredClasses) {
  // The live class listing is compared to the stored text file.
  test::ExpectGoldenListing(QStringLiteral(VELMO_TEST_DATA "/framework/classes.txt"),
                            test::ClassListing());
}

}  // namespace
}  // namespace velmo
