/*
 * Tests the element core: how shared children are held and freed, weak references and live
 * handles, lookups by name, class and property, aliases, walk marks, creation by class name,
 * envelopes, text conversions of properties, delivery over the platform message bus, and pooled
 * allocation. Counting subclasses record destructor calls in a shared Tally, so each test can show
 * that an element dies exactly once, and only when its last holder lets go. Owner entities keep
 * back links in each child's owner list, while quick and plain entities only add a holder.
 * DestroyElement unlinks an element from every list that holds it.
 */
#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Element.h"
#include "framework/Message.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmo {
namespace {

// Counts destructions, so tests can prove that nothing is destroyed twice or
// left alive.
struct Tally {
  // Shared by reference with each counted element of a test; destroyed is compared with how many
  // elements should be gone at each step.
  int destroyed = 0;
};

// An owner element that bumps the tally in its destructor. It keeps only a reference, so the tally
// must outlive it.
class TCountedOwner : public TOwnerElement {
 public:
  explicit TCountedOwner(Tally& tally, const QString& name = {})
      : TOwnerElement(name), tally_(tally) {}
  ~TCountedOwner() override { ++tally_.destroyed; }

 private:
  Tally& tally_;
};

// The same for a plain TElement, which keeps no owner entries, so GetOwnersCount reads 0 for it.
class TCountedPlain : public TElement {
 public:
  explicit TCountedPlain(Tally& tally) : tally_(tally) {}
  ~TCountedPlain() override { ++tally_.destroyed; }

 private:
  Tally& tally_;
};

// The same for an entity, so that destroying lists which hold other elements can be counted too.
class TCountedEntity : public TOwnerEntity {
 public:
  explicit TCountedEntity(Tally& tally, const QString& name = {})
      : TOwnerEntity(name), tally_(tally) {}
  ~TCountedEntity() override { ++tally_.destroyed; }

 private:
  Tally& tally_;
};

// Elements are named in text by their live handle number, not their address; the by-name list
// operations below resolve this text back to an object.
QString handleText(const VObject* o) {
  return QString::number(o->liveHandle());
}

// An element in two owner entities records both as owners. The first FreeAll only drops that
// owner's link, and the second, from the last owner, destroys it.
TEST(ElementOwnership, TwoOwnersFreeOnlyAtTheLast) {
  Tally tally;
  auto a = Create<TOwnerEntity>(QStringLiteral("A"));
  auto b = Create<TOwnerEntity>(QStringLiteral("B"));
  auto* e = a->AddElement(Create<TCountedOwner>(tally));
  b->AddElement(e);
  EXPECT_EQ(e->GetOwnersCount(), 2);
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("OwnersCount")), QStringLiteral("2"));

  a->FreeAll();
  EXPECT_EQ(tally.destroyed, 0);
  EXPECT_EQ(e->GetOwnersCount(), 1);
  EXPECT_TRUE(e->IsMyOwner(b.get()));
  EXPECT_EQ(a->ElementsCount(), 0);

  b->FreeAll();
  EXPECT_EQ(tally.destroyed, 1);
  EXPECT_EQ(b->ElementsCount(), 0);
}

// The same entity may hold an element twice, which counts as two owner entries. RemoveElement
// drops one occurrence and one entry, and resetting the entity destroys the element once.
TEST(ElementOwnership, SameOwnerTwiceAndRemoveOneOccurrence) {
  Tally tally;
  auto a = Create<TOwnerEntity>();
  auto* e = a->AddElement(Create<TCountedOwner>(tally));
  a->AddElement(e);
  EXPECT_EQ(a->ElementsCount(), 2);
  EXPECT_EQ(e->GetOwnersCount(), 2);
  a->RemoveElement(e);
  EXPECT_EQ(a->ElementsCount(), 1);
  EXPECT_EQ(e->GetOwnersCount(), 1);
  a.reset();
  EXPECT_EQ(tally.destroyed, 1);
}

// Inserting at index 3 into an entity that has no list yet is ignored and does not create the
// list; index 0 is accepted.
TEST(ElementOwnership, InsertAtNonZeroOnFreshEntityChangesNothing) {
  auto a = Create<TOwnerEntity>();
  auto e = Create<TOwnerElement>();
  a->InsertElement(3, e.get());
  EXPECT_FALSE(a->HasList());
  EXPECT_EQ(e->GetOwnersCount(), 0);
  a->InsertElement(0, e.get());
  EXPECT_EQ(a->ElementsCount(), 1);
  EXPECT_EQ(e->GetOwnersCount(), 1);
  a->RemoveElement(e.get());
}

// The first Get on an entity without a list returns null and creates the list. After that an
// out-of-range index throws std::out_of_range, and IndexOf(nullptr) gives -1.
TEST(ElementOwnership, GetOnFreshEntityIsNullThenRangeError) {
  auto a = Create<TEntity>();
  EXPECT_EQ(a->Get(0), nullptr);
  EXPECT_TRUE(a->HasList());
  EXPECT_THROW(a->Get(0), std::out_of_range);
  EXPECT_EQ(a->IndexOf(nullptr), -1);
}

// A quick entity keeps no owner link, but it still holds the element: the
// element survives until the last list that holds it frees it, whichever
// order they are freed in.
TEST(ElementOwnership, QuickEntityAndOwnerNeverDoubleFree) {
  for (const bool quickFirst : {true, false}) {
    SCOPED_TRACE(quickFirst ? "quick entity freed first" : "owner freed first");
    Tally tally;
    auto owner = Create<TOwnerEntity>();
    auto quick = Create<TQuickEntity>();
    auto* e = owner->AddElement(Create<TCountedOwner>(tally));
    quick->AddElement(e);
    // The quick entity adds a holder but no owner entry: one owner, two holders.
    EXPECT_EQ(e->GetOwnersCount(), 1);
    EXPECT_EQ(e->HolderCount(), 2);
    if (quickFirst) {
      quick->FreeAll();
      EXPECT_EQ(tally.destroyed, 0);
      EXPECT_EQ(owner->Get(0), e);
      owner->FreeAll();
    } else {
      owner->FreeAll();
      EXPECT_EQ(tally.destroyed, 0);
      EXPECT_EQ(quick->Get(0), e);
      quick->FreeAll();
    }
    EXPECT_EQ(tally.destroyed, 1);
  }
}

// Plain entities keep no owner entries, yet the holder count keeps the element alive until the
// second entity is destroyed.
TEST(ElementOwnership, PlainElementInTwoEntitiesIsDestroyedOnce) {
  Tally tally;
  auto a = Create<TEntity>();
  auto b = Create<TEntity>();
  auto* e = a->AddElement(Create<TCountedPlain>(tally));
  b->AddElement(e);
  EXPECT_EQ(e->GetOwnersCount(), 0);
  a.reset();
  EXPECT_EQ(tally.destroyed, 0);
  EXPECT_EQ(b->Get(0), e);
  b.reset();
  EXPECT_EQ(tally.destroyed, 1);
}

// DestroyElement removes e from every list, including both of its entries in the quick entity, and
// destroys it exactly once.
TEST(ElementOwnership, DestroyingAnElementUnlinksItEverywhere) {
  Tally tally;
  auto a = Create<TOwnerEntity>();
  auto b = Create<TOwnerEntity>();
  auto q = Create<TQuickEntity>();
  auto* e = a->AddElement(Create<TCountedOwner>(tally));
  b->AddElement(e);
  q->AddElement(e);
  q->AddElement(e);
  DestroyElement(e);
  EXPECT_EQ(tally.destroyed, 1);
  EXPECT_EQ(a->ElementsCount(), 0);
  EXPECT_EQ(b->ElementsCount(), 0);
  EXPECT_EQ(q->ElementsCount(), 0);
}

// An owner whose RemoveElement always throws, to check that destroying an element still completes
// when one owner refuses to unlink it.
class TRefusingOwner : public TOwnerEntity {
 public:
  using TOwnerEntity::TOwnerEntity;
  void RemoveElement(TElement* /*element*/) override { throw std::runtime_error("refused"); }
};

TEST(ElementOwnership, AnOwnerThatRefusesToLetGoIsReportedAndNoOwnerKeepsTheFreedElement) {
  test::CapturedMessages messages;
  auto a = Create<TOwnerEntity>(QStringLiteral("A"));
  auto refusing = Create<TRefusingOwner>(QStringLiteral("S"));
  auto b = Create<TOwnerEntity>(QStringLiteral("B"));
  auto* e = a->AddElement(Create<TOwnerEntity>(QStringLiteral("e")));
  refusing->AddElement(e);
  b->AddElement(e);
  // The throw from the refusing owner becomes one reported message naming that owner, and e still
  // leaves all three lists.
  DestroyElement(e);
  EXPECT_EQ(a->ElementsCount(), 0);
  EXPECT_EQ(refusing->ElementsCount(), 0);
  EXPECT_EQ(b->ElementsCount(), 0);
  EXPECT_EQ(messages.texts(),
            std::vector<QString>{
                QStringLiteral("TOwnerEntity.Destroy: chyba cyklu uvolňování , TOwnerEntity : S")});
}

// GetOwnerEntity returns null for indices out of range and for empty slots. Only reading the empty
// slot of an owner entity reports a message; the out-of-range reads stay silent.
TEST(ElementOwnership, OwnerEntriesOutOfRangeOrEmptyAreNull) {
  test::CapturedMessages messages;
  auto e = Create<TOwnerEntity>(QStringLiteral("e"));
  EXPECT_EQ(e->GetOwnerEntity(0), nullptr);
  auto owner = Create<TOwnerEntity>(QStringLiteral("o"));
  // PutOwner at index 0 leaves an empty slot, so the owner added next sits at index 1.
  e->PutOwner(0, nullptr);
  e->AddOwner(owner.get());
  EXPECT_EQ(e->GetOwnerEntity(1), owner.get());
  EXPECT_EQ(e->GetOwnerEntity(2), nullptr);
  EXPECT_EQ(e->GetOwnerEntity(-1), nullptr);
  EXPECT_TRUE(messages.texts().empty());
  EXPECT_EQ(e->GetOwnerEntity(0), nullptr);
  EXPECT_EQ(messages.texts(), std::vector<QString>{QStringLiteral(
                                  "TOwnerEntity(e).GetOwner: Objekt vlastníka je prázdný")});
  e->RemoveOwner(owner.get());
  e->RemoveOwner(nullptr);
  // A plain owner element keeps the list without a word.
  auto plain = Create<TOwnerElement>(QStringLiteral("p"));
  plain->PutOwner(0, nullptr);
  EXPECT_EQ(plain->GetOwnerEntity(0), nullptr);
  plain->RemoveOwner(nullptr);
  // Still one message: reading the plain owner element's empty slot stayed silent.
  EXPECT_EQ(messages.texts().size(), 1U);
}

// HardFreeAll destroys e even though b also owns it, and b's list is emptied rather than left
// holding the destroyed element.
TEST(ElementOwnership, HardFreeAllDestroysSharedChildWithoutDanglingEntries) {
  Tally tally;
  auto a = Create<TOwnerEntity>();
  auto b = Create<TOwnerEntity>();
  auto* e = a->AddElement(Create<TCountedOwner>(tally));
  b->AddElement(e);
  a->HardFreeAll();
  EXPECT_EQ(tally.destroyed, 1);
  EXPECT_EQ(b->ElementsCount(), 0);
}

// An add takes the creator's handle: the element stays with the list, or,
// refused, goes with the handle instead of leaking.
TEST(ElementOwnership, AnAddKeepsTheElementOrDestroysIt) {
  Tally tally;
  auto list = Create<TEntity>();
  TCountedOwner* kept = list->AddElement(Create<TCountedOwner>(tally));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(list->Get(0), kept);
  // InsertElement returns the inserted element when it is accepted.
  TCountedOwner* first = list->InsertElement(0, Create<TCountedOwner>(tally));
  EXPECT_EQ(list->Get(0), first);
  // Index -1, and index 3 past the end of a two-element list, are refused: the call returns null
  // and the passed element is destroyed, which brings the tally to 2.
  for (const int refused : {-1, 3}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(list->InsertElement(refused, Create<TCountedOwner>(tally)), nullptr);
  }
  EXPECT_EQ(tally.destroyed, 2);
  EXPECT_EQ(list->ElementsCount(), 2);
  // An empty handle is refused with null and destroys nothing.
  EXPECT_EQ(list->AddElement(Owned<TCountedOwner>()), nullptr);
  list.reset();
  // Resetting the list destroys the two elements it kept: 2 + 2 = 4.
  EXPECT_EQ(tally.destroyed, 4);
}

// FastFreeAll on root destroys sub and own, which only sub held, but spares shared, which other
// still holds. Shared keeps other as its only owner.
TEST(ElementOwnership, FastFreeAllSparesElementsHeldElsewhere) {
  Tally tally;
  auto root = Create<TEntity>();
  auto other = Create<TOwnerEntity>();
  auto subOwned = Create<TCountedEntity>(tally);
  auto* sub = subOwned.get();
  auto sharedOwned = Create<TCountedOwner>(tally);
  auto* shared = sharedOwned.get();
  auto ownOwned = Create<TCountedOwner>(tally);
  root->AddElement(std::move(subOwned));
  sub->AddElement(std::move(sharedOwned));
  sub->AddElement(std::move(ownOwned));
  other->AddElement(shared);
  root->FastFreeAll();
  EXPECT_EQ(tally.destroyed, 2);  // sub and own
  EXPECT_EQ(other->Get(0), shared);
  EXPECT_EQ(shared->GetOwnersCount(), 1);
}

// a holds b, b holds a, and a also holds itself. DestroyElement(a) must end with each destroyed
// once, a tally of 2.
TEST(ElementOwnership, ChildCyclesAreFreedWithoutRecursingForever) {
  Tally tally;
  auto aOwned = Create<TCountedEntity>(tally, QStringLiteral("a"));
  auto* a = aOwned.get();
  auto* b = a->AddElement(Create<TCountedEntity>(tally, QStringLiteral("b")));
  b->AddElement(std::move(aOwned));
  a->AddElement(a);
  DestroyElement(a);
  EXPECT_EQ(tally.destroyed, 2);
}

TEST(ElementOwnership, ChainsDeeperThanTheStackAreFreedByEveryPath) {
  // Each entity holds the one made before it: every way of freeing walks
  // the whole chain, and none may recurse once per level.
  constexpr int kDepth = 200000;
  // Builds kDepth counted entities, each holding the one before, and returns the top as a raw
  // pointer for the holder to take.
  auto chain = [](Tally& tally) {
    auto top = Create<TCountedEntity>(tally);
    for (int i = 1; i < kDepth; ++i) {
      auto next = Create<TCountedEntity>(tally);
      next->AddElement(std::move(top));
      top = std::move(next);
    }
    return top.release();
  };
  // Every freeing path runs on a fresh chain and tally, so a miss in one path shows up under its
  // own trace number.
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(way);
    Tally tally;
    auto holder = Create<TOwnerEntity>();
    holder->AddElement(chain(tally));
    switch (way) {
      case 0:
        holder->FreeAll();
        break;
      case 1:
        holder->FastFreeAll();
        break;
      case 2:
        holder->HardFreeAll();
        break;
      default:
        holder.reset();
        break;
    }
    EXPECT_EQ(tally.destroyed, kDepth);
  }
}

// The NextElement, ElementToRemove and ElementToFree properties take an element's live handle as
// text and act on the list. Property names match without regard to case.
TEST(ElementOwnership, ByNameListOperations) {
  Tally tally;
  auto entity = Create<TOwnerEntity>();
  auto* e = Create<TCountedOwner>(tally, QStringLiteral("x")).release();
  auto* f = Create<TCountedOwner>(tally, QStringLiteral("y")).release();

  entity->SetPropertyStringByName(QStringLiteral("NextElement"), handleText(e));
  entity->SetPropertyStringByName(QStringLiteral("nextelement"), handleText(f));
  ASSERT_EQ(entity->ElementsCount(), 2);
  EXPECT_EQ(entity->GetPropertyStringByName(QStringLiteral("Count")), QStringLiteral("2"));
  EXPECT_EQ(entity->GetPropertyStringByName(QStringLiteral("LastIndex")), QStringLiteral("1"));

  // Removing unlinks f without destroying it, so the test keeps responsibility for f until the
  // DestroyElement below.
  entity->SetPropertyStringByName(QStringLiteral("ElementToRemove"), handleText(f));
  EXPECT_EQ(entity->ElementsCount(), 1);
  EXPECT_EQ(f->GetOwnersCount(), 0);
  EXPECT_EQ(tally.destroyed, 0);

  // Freeing destroys e, since the entity was its only holder.
  entity->SetPropertyStringByName(QStringLiteral("ElementToFree"), handleText(e));
  EXPECT_EQ(entity->ElementsCount(), 0);
  EXPECT_EQ(tally.destroyed, 1);

  // Text that names no live object is null: an address, a stale number and
  // rubbish change nothing.
  const QString address = QString::number(reinterpret_cast<quintptr>(f));
  for (const QString& text :
       {address, QStringLiteral("12abc"), QStringLiteral("-5"), QStringLiteral("99999999999")}) {
    entity->SetPropertyStringByName(QStringLiteral("NextElement"), text);
  }
  EXPECT_EQ(entity->ElementsCount(), 0);
  DestroyElement(f);
  EXPECT_EQ(tally.destroyed, 2);
}

// A handle taken before DestroyElement no longer resolves afterwards, so the add is ignored.
TEST(ElementOwnership, DeadHandleResolvesToNull) {
  auto entity = Create<TEntity>();
  auto* e = Create<TElement>().release();
  const QString text = handleText(e);
  DestroyElement(e);
  entity->SetPropertyStringByName(QStringLiteral("NextElement"), text);
  EXPECT_EQ(entity->ElementsCount(), 0);
}

// Every copy, move and reassignment of a WeakRef sees its object's destruction. The handle number
// itself also stops resolving, and a later object is never taken for the old one.
TEST(ElementOwnership, WeakReferencesCopiedMovedAndReassignedAllSeeTheEnd) {
  auto first = Create<TEntity>();
  auto second = Create<TEntity>();
  WeakRef<TEntity> a(first.get());
  WeakRef<TEntity> copy = a;
  WeakRef<TEntity> temporary(a);
  WeakRef<TEntity> moved(std::move(temporary));
  WeakRef<TElement> other(second.get());
  WeakRef<TEntity> reassigned(second.get());
  reassigned = copy;  // leaves the second for the first
  const uint64_t handle = first->liveHandle();
  EXPECT_TRUE(moved.refersTo(first.get()));
  EXPECT_FALSE(moved.refersTo(second.get()));
  EXPECT_EQ(resolveLiveHandle(handle), first.get());
  first.reset();
  for (const WeakRef<TEntity>* r : {&a, &copy, &moved, &reassigned}) {
    EXPECT_EQ(r->get(), nullptr);
    EXPECT_TRUE(r->expired());
  }
  EXPECT_EQ(resolveLiveHandle(handle), nullptr);
  // A new object, wherever the allocator puts it, is not the old one.
  auto third = Create<TEntity>();
  EXPECT_FALSE(a.refersTo(third.get()));
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(other.get(), second.get());
  a = third.get();
  EXPECT_EQ(a.get(), third.get());
  // A default WeakRef refers to nothing yet does not count as expired; only a reference whose
  // object died is expired.
  EXPECT_FALSE(WeakRef<TEntity>().expired());
}

// AddAllFrom appends the source's elements in order and AddAllFromRev in reverse, so y comes
// first. ClearIt empties the list.
TEST(ElementOwnership, AddAllFromForwardAndReverse) {
  auto source = Create<TEntity>();
  auto xOwned = Create<TNameElement>(QStringLiteral("x"));
  auto* x = xOwned.get();
  auto yOwned = Create<TNameElement>(QStringLiteral("y"));
  auto* y = yOwned.get();
  source->AddElement(std::move(xOwned));
  source->AddElement(std::move(yOwned));
  auto forward = Create<TQuickEntity>();
  auto reverse = Create<TQuickEntity>();
  forward->SetPropertyStringByName(QStringLiteral("AddAllFrom"), handleText(source.get()));
  reverse->SetPropertyStringByName(QStringLiteral("AddAllFromRev"), handleText(source.get()));
  ASSERT_EQ(forward->ElementsCount(), 2);
  ASSERT_EQ(reverse->ElementsCount(), 2);
  EXPECT_EQ(forward->Get(0), x);
  EXPECT_EQ(reverse->Get(0), y);
  reverse->SetPropertyBooleanByName(QStringLiteral("ClearIt"), true);
  EXPECT_EQ(reverse->ElementsCount(), 0);
  forward->Clear();
}

TEST(ElementLookup, NamesClassesAndProperties) {
  auto root = Create<TOwnerEntity>(QStringLiteral("root"));
  auto abcOwned = Create<TStringEntity>(QStringLiteral("ABC"));
  auto* abc = abcOwned.get();
  abc->SetValue(QStringLiteral("Žluť"));
  root->AddElement(Create<TNameElement>(QStringLiteral("first")));
  root->AddElement(std::move(abcOwned));
  // Name lookup ignores case. FindElementByProperty with one argument also finds ABC, and with a
  // value it compares ignoring case, including non-ASCII letters.
  EXPECT_EQ(root->FindElementName(QStringLiteral("abc")), abc);
  EXPECT_EQ(root->FindElementByProperty(QStringLiteral("abc")), abc);
  EXPECT_EQ(root->FindElementByProperty(QStringLiteral("Value"), QStringLiteral("žluť")), abc);
  // Class lookups accept subclasses: asking for TNameEntity finds the TStringEntity, and TElement
  // counts both children.
  EXPECT_EQ(root->FindElementClass(TStringEntity::staticClass()), abc);
  EXPECT_EQ(root->FindElementClass(TNameEntity::staticClass()), abc);
  EXPECT_EQ(root->GetClassCount(TElement::staticClass()), 2);
  EXPECT_EQ(abc->FindOwnerName(QStringLiteral("root")), root.get());
  // Unlike the child lookups, FindOwnerName is case-sensitive.
  EXPECT_EQ(abc->FindOwnerName(QStringLiteral("ROOT")), nullptr);
  EXPECT_EQ(abc->FindOwnerClass(TOwnerEntity::staticClass()), root.get());
  EXPECT_EQ(abc->FindClassInOwners(TStringEntity::staticClass()), abc);
  EXPECT_EQ(abc->FindClassWithOwnerInOwners(TStringEntity::staticClass(), root.get()), abc);
  // With a null owner, nothing is found.
  EXPECT_EQ(abc->FindFirstClassWithOwnerInOwners(TOwnerEntity::staticClass(), nullptr), nullptr);
}

TEST(ElementLookup, OwnerCyclesDoNotHangLookups) {
  auto a = Create<TOwnerEntity>();
  auto b = Create<TOwnerEntity>();
  a->AddOwner(b.get());
  b->AddOwner(a.get());
  // Two entities listed as each other's owners: the walk through owners must stop and return null
  // instead of looping.
  EXPECT_EQ(a->FindClassInOwners(TStringEntity::staticClass()), nullptr);
  a->RemoveOwner(b.get());
  b->RemoveOwner(a.get());
}

// A plain TElement ignores SetName and reports its class name. A TNameEntity reports its class
// name until it is given a name, and StoreName is true only once it has one.
TEST(ElementLookup, NamesOfNamedAndUnnamedClasses) {
  auto plain = Create<TElement>();
  plain->SetName(QStringLiteral("ignored"));
  EXPECT_EQ(plain->GetName(), QStringLiteral("TElement"));
  EXPECT_FALSE(plain->StoreName());
  auto named = Create<TNameEntity>();
  EXPECT_EQ(named->GetName(), QStringLiteral("TNameEntity"));
  EXPECT_FALSE(named->StoreName());
  named->SetName(QStringLiteral("Les"));
  EXPECT_TRUE(named->StoreName());
  EXPECT_EQ(named->GetPropertyStringByName(QStringLiteral("_ClassName")),
            QStringLiteral("TNameEntity"));
}

TEST(ElementLookup, NameSortedInsertionAndSubEntities) {
  auto root = Create<TOwnerEntity>();
  for (const char* n : {"m", "c", "x", "c", "a"}) {
    root->InsertNameSortedEntity(Create<TNameEntity>(QString::fromLatin1(n)).release());
  }
  QStringList names;
  for (TElement* e : root->Elements()) names << e->GetName();
  // InsertNameSortedEntity keeps the list in name order and puts duplicate names side by side.
  EXPECT_EQ(names.join(u','), QStringLiteral("a,c,c,m,x"));

  TElement* sub = root->CreateSubEntity(TOwnerEntity::staticClass(), QString());
  // An empty name given to CreateSubEntity becomes "no name".
  EXPECT_EQ(sub->GetName(), QStringLiteral("no name"));
  EXPECT_EQ(root->CreateSubEntity(TStringEntity::staticClass(), QStringLiteral("M")), root->Get(3));
  EXPECT_EQ(root->IndexOf(sub), 4);  // "no name" sorts between "m" and "x"
}

// SetElement stores an element under a slot name in a TAliases child. GetElement finds it either
// by the slot name or by the element's own name.
TEST(ElementAliases, SlotsFollowTheirElements) {
  Tally tally;
  auto root = Create<TOwnerEntity>();
  auto* e = Create<TCountedOwner>(tally, QStringLiteral("elem")).release();
  root->SetElement(QStringLiteral("slot"), e);
  EXPECT_EQ(root->GetElement(QStringLiteral("slot")), e);
  EXPECT_EQ(root->GetElement(QStringLiteral("elem")), e);

  // Setting the same element again keeps it.
  root->SetElement(QStringLiteral("slot"), e);
  EXPECT_EQ(tally.destroyed, 0);
  EXPECT_EQ(root->GetElement(QStringLiteral("slot")), e);

  // Replacing frees the old element.
  auto* f = Create<TCountedOwner>(tally, QStringLiteral("other")).release();
  root->SetElement(QStringLiteral("slot"), f);
  EXPECT_EQ(tally.destroyed, 1);
  EXPECT_EQ(root->GetElement(QStringLiteral("slot")), f);

  // An alias whose element was freed resolves to null.
  root->FreeElement(f);
  EXPECT_EQ(tally.destroyed, 2);
  // The aliases live in a TAliases child found by class; it keeps the slot after its element is
  // freed, but the slot resolves to null.
  auto* aliases = dynamic_cast<TAliases*>(root->FindElementClass(TAliases::staticClass()));
  ASSERT_NE(aliases, nullptr);
  EXPECT_EQ(aliases->GetAlias(QStringLiteral("slot")), nullptr);
  EXPECT_EQ(root->GetElement(QStringLiteral("slot")), nullptr);
}

// ExchangeFieldElement puts the element both in the field and in the list. Passing the same
// element again changes nothing, and a different one destroys the old while the list stays at one
// element.
TEST(ElementAliases, ExchangeFieldElementKeepsTheSameObject) {
  Tally tally;
  auto root = Create<TOwnerEntity>();
  TCountedOwner* field = nullptr;
  auto* e = Create<TCountedOwner>(tally).release();
  root->ExchangeFieldElement(field, e);
  EXPECT_EQ(field, e);
  root->ExchangeFieldElement(field, e);
  EXPECT_EQ(tally.destroyed, 0);
  EXPECT_EQ(root->ElementsCount(), 1);
  auto* f = Create<TCountedOwner>(tally).release();
  root->ExchangeFieldElement(field, f);
  EXPECT_EQ(tally.destroyed, 1);
  EXPECT_EQ(field, f);
  EXPECT_EQ(root->ElementsCount(), 1);
}

// Each ResetBaseID must give a mark of at most -3, and no mark may come back within 50000 resets.
TEST(ElementWalks, BaseIdStaysBelowTheReservedIdsAndDoesNotRepeatSoon) {
  std::set<int32_t> seen{BaseID()};
  for (int i = 0; i < 50000; ++i) {
    ResetBaseID();
    const int32_t id = BaseID();
    EXPECT_LE(id, -3);
    ASSERT_TRUE(seen.insert(id).second) << "mark " << id << " came back after " << i << " walks";
  }
}

TEST(ElementWalks, AMarkReadFromAnOldFileDoesNotHideTheElement) {
  // A stub stream that serves value for every integer read and empty or zero for the rest, enough
  // for TElement::Load to read an FID.
  struct Reader : OldStreamReader {
    int32_t value = 0;
    int32_t readInteger() override { return value; }
    QString readString() override { return {}; }
    double readFloat() override { return 0; }
    double readRawDouble() override { return 0; }
    void readListStart() override {}
    void readListEnd() override {}
    bool atListEnd() override { return true; }
  };
  auto root = Create<TEntity>();
  auto* sub = root->AddElement(Create<TEntity>());
  sub->AddElement(Create<TElement>());
  Reader reader;
  reader.value = BaseID() - 1;  // the mark the next walk will use
  sub->TElement::Load(reader, {});
  // A loaded value equal to the next walk's mark is replaced by -1, so GetWholeCount still
  // descends into sub and counts both elements under root.
  EXPECT_EQ(sub->FID, -1);
  EXPECT_EQ(root->GetWholeCount(), 2);
  reader.value = 17;
  sub->TElement::Load(reader, {});
  // An ordinary value is kept as loaded.
  EXPECT_EQ(sub->FID, 17);
}

TEST(ElementWalks, StaleMarksDoNotHideSubtrees) {
  auto root = Create<TEntity>();
  auto* sub = root->AddElement(Create<TEntity>());
  sub->AddElement(Create<TElement>());
  sub->AddElement(Create<TElement>());
  root->AddElement(Create<TElement>());
  // Counts everything below root: sub, its two children and root's other child, 4.
  EXPECT_EQ(root->GetWholeCount(), 4);
  // Whatever the marks left by earlier walks hold, even the current mark,
  // the next walk sees the whole tree.
  for (int i = 0; i < 50; ++i) {
    sub->FID = BaseID();
    EXPECT_EQ(root->GetWholeCount(), 4);
  }
  // A shared subtree is counted once.
  root->AddElement(sub);
  // sub now appears twice in root's list, but its subtree is counted once: only the extra entry
  // adds one, giving 5.
  EXPECT_EQ(root->GetWholeCount(), 5);
  // ResetID stamps the current mark into each element it reaches, so sub's FID equals BaseID
  // afterwards.
  root->ResetID();
  EXPECT_EQ(sub->FID, BaseID());
  EXPECT_GT(root->GetWholeSize(), 0);
}

// CreateElementByName accepts a class name without the T prefix. An unknown name returns null and
// reports one error naming the prefixed class.
TEST(ElementCreation, ByNameWithAndWithoutPrefix) {
  test::CapturedMessages messages;
  Owned<TElement> entity(CreateElementByName(QStringLiteral("Entity")));
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->className(), QStringLiteral("TEntity"));
  EXPECT_EQ(CreateElementByName(QStringLiteral("Foo")), nullptr);
  ASSERT_EQ(messages.errors().size(), 1u);
  EXPECT_EQ(messages.errors()[0], QStringLiteral("Neregistrovaný element: TFoo"));

  auto root = Create<TEntity>();
  // CreateElement matches the class name ignoring case and gives the new element the requested
  // name. A second request for "n", this time without the prefix, yields null.
  TElement* created = root->CreateElement(QStringLiteral("tnameentity"), QStringLiteral("n"));
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetName(), QStringLiteral("n"));
  EXPECT_EQ(root->CreateElement(QStringLiteral("NameEntity"), QStringLiteral("n")), nullptr);
}

// CreateEnvelope makes a new entity with FID 0, named with a prefix and the source's name. It
// shares owner elements, adding itself as a second owner, and holds copies of other elements;
// destroying it drops its owner entry again.
TEST(ElementEnvelope, SharesOwnedChildrenAndCopiesTheRest) {
  auto root = Create<TNameEntity>(QStringLiteral("Les"));
  auto ownedOwned = Create<TOwnerElement>(QStringLiteral("owned"));
  auto* owned = ownedOwned.get();
  auto plainOwned = Create<TNameElement>(QStringLiteral("plain"));
  auto* plain = plainOwned.get();
  root->AddElement(std::move(ownedOwned));
  root->AddElement(std::move(plainOwned));
  Owned<TElement> envelope(root->CreateEnvelope());
  auto* entity = dynamic_cast<TEntity*>(envelope.get());
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetName(), QStringLiteral("Obálka: Les"));
  EXPECT_EQ(entity->FID, 0);
  ASSERT_EQ(entity->ElementsCount(), 2);
  EXPECT_EQ(entity->Get(0), owned);
  EXPECT_EQ(owned->GetOwnersCount(), 2);
  EXPECT_NE(entity->Get(1), plain);
  EXPECT_EQ(entity->Get(1)->className(), QStringLiteral("TNameElement"));
  envelope.reset();
  EXPECT_EQ(owned->GetOwnersCount(), 1);
}

TEST(ElementProperties, NumbersAndBooleansByName) {
  auto e = Create<TStringEntity>();
  struct Case {
    const char* text;
    int32_t longInt;
    int64_t int64;
    double floating;
    bool boolean;
  };
  // Text is read leniently. Leading digits with trailing letters, leading spaces, and the "$",
  // "0x" or "x" hex prefixes all give integers. The float getter accepts a comma decimal but gives
  // 0 for hex or trailing text. Of these cases only "true" and "T" read as true, and 4294967296 is
  // too big for the 32-bit getter, which gives 0.
  const Case cases[] = {
      {"12abc", 12, 12, 0.0, false},
      {"  -7", -7, -7, -7.0, false},
      {"$1F", 31, 31, 0.0, false},
      {"0x10", 16, 16, 0.0, false},
      {"x10", 16, 16, 0.0, false},
      {"true", 0, 0, 0.0, true},
      {"Yes", 0, 0, 0.0, false},
      {"12,5", 12, 12, 12.5, false},
      {"4294967296", 0, 4294967296, 4294967296.0, false},
      {"", 0, 0, 0.0, false},
      {"T", 0, 0, 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    e->SetPropertyStringByName(QStringLiteral("Value"), QString::fromUtf8(c.text));
    EXPECT_EQ(e->GetPropertyLongIntByName(QStringLiteral("Value")), c.longInt);
    EXPECT_EQ(e->GetPropertyIntByName(QStringLiteral("Value")), c.int64);
    EXPECT_DOUBLE_EQ(e->GetPropertyFloatByName(QStringLiteral("Value")), c.floating);
    EXPECT_EQ(e->GetPropertyBooleanByName(QStringLiteral("Value")), c.boolean);
  }
  // The setters write text: true as "TRUE", 0.1 in its shortest form, and a value below the 32-bit
  // range in full.
  e->SetPropertyBooleanByName(QStringLiteral("Value"), true);
  EXPECT_EQ(e->FValue, QStringLiteral("TRUE"));
  e->SetPropertyFloatByName(QStringLiteral("Value"), 0.1);
  EXPECT_EQ(e->FValue, QStringLiteral("0.1"));
  e->SetPropertyIntByName(QStringLiteral("Value"), -9000000000);
  EXPECT_EQ(e->FValue, QStringLiteral("-9000000000"));
  // Unknown names read empty and write nothing.
  e->SetPropertyStringByName(QStringLiteral("NoSuch"), QStringLiteral("1"));
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("NoSuch")), QString());
  EXPECT_FALSE(e->HasPropertyByName(QStringLiteral("NoSuch")));
  EXPECT_TRUE(e->HasPropertyByName(QStringLiteral("vALUE")));
}

// ---- messages --------------------------------------------------------------

struct Delivery {
  // One entry per message the bus delivered, copied out of the message before it is destroyed.
  int kind;
  TElement* sender;
  TElement* receiver;
  TElement* data;
  QString text;
};

// Subscribes to the bus like the world does: delivers to the receiver and
// records, then destroys the message.
class BusRecorder {
 public:
  BusRecorder() {
    // The subscriber ignores bus messages of other kinds. It takes ownership of the wrapped
    // message, so the message is destroyed when the handler returns, lets the receiver handle it,
    // and then logs its fields.
    token_ = platform::messageBus().subscribe([this](const void*, platform::BusMessage& m) {
      auto* wrapped = dynamic_cast<VelmoBusMessage*>(&m);
      if (!wrapped) return;
      Owned<TVelmoMessage> message = wrapped->take();
      bool handled = false;
      if (message->FReceiver) message->FReceiver->HandleMessage(*message, handled);
      auto* text = dynamic_cast<TVelmoTextMessage*>(message.get());
      log.push_back({message->FMessage, message->FSender, message->FReceiver, message->FData,
                     text ? text->FMessageText : QString()});
    });
  }
  // Unsubscribes so that later tests do not deliver into a destroyed recorder.
  ~BusRecorder() { platform::messageBus().unsubscribe(token_); }
  std::vector<Delivery> log;

 private:
  int token_;
};

// Records each message it handles and always marks it handled, which makes it the first owner to
// stop the walk in OwnersHandleMessage.
class TReceiver : public TOwnerEntity {
 public:
  void HandleMessage(TVelmoMessage& message, bool& handled) override {
    kinds.push_back(message.FMessage);
    if (message.FData) dataNames.push_back(message.FData->GetName());
    handled = true;
  }
  std::vector<int> kinds;
  std::vector<QString> dataNames;
};

// Both SendMsg and PostMsg reach the receiver before they return, so no event loop is needed.
// PostTextMsg with no receiver still reaches the bus with its text.
TEST(ElementMessages, SendAndPostDeliverBeforeReturning) {
  BusRecorder bus;
  auto sender = Create<TNameElement>(QStringLiteral("s"));
  auto receiver = Create<TReceiver>();
  sender->SendMsg(3, receiver.get(), nullptr, false);
  ASSERT_EQ(receiver->kinds.size(), 1u);
  sender->PostMsg(31, receiver.get(), nullptr, false);
  ASSERT_EQ(receiver->kinds.size(), 2u);
  EXPECT_EQ(receiver->kinds[1], 31);
  EXPECT_EQ(bus.log[1].sender, sender.get());
  sender->PostTextMsg(8, QStringLiteral("pozor"), nullptr);
  ASSERT_EQ(bus.log.size(), 3u);
  EXPECT_EQ(bus.log[2].text, QStringLiteral("pozor"));
}

// Sending to owners with kill-data delivers the same payload to every owner and destroys it once,
// after the last delivery.
TEST(ElementMessages, KillDataDestroysThePayloadOnceAfterTheLastDelivery) {
  BusRecorder bus;
  Tally tally;
  auto a = Create<TReceiver>();
  auto b = Create<TReceiver>();
  auto* child = a->AddElement(Create<TOwnerElement>(QStringLiteral("child")));
  b->AddElement(child);
  child->SendMsgToOwners(64, Create<TCountedOwner>(tally, QStringLiteral("payload")).release(),
                         true);
  EXPECT_EQ(tally.destroyed, 1);
  ASSERT_EQ(a->dataNames.size(), 1u);
  ASSERT_EQ(b->dataNames.size(), 1u);
  EXPECT_EQ(b->dataNames[0], QStringLiteral("payload"));

  // No owners: the handed-over payload is not leaked.
  auto lonely = Create<TOwnerElement>();
  // With no owners, the payload is still destroyed before the call returns.
  lonely->SendMsgToOwners(64, Create<TCountedOwner>(tally).release(), true);
  EXPECT_EQ(tally.destroyed, 2);
}

TEST(ElementMessages, UnreceivedMessageIsDestroyedWithItsData) {
  Tally tally;
  auto sender = Create<TElement>();
  // No subscriber: the message and its payload do not leak.
  sender->SendMsg(10, nullptr, Create<TCountedOwner>(tally).release(), true);
  EXPECT_EQ(tally.destroyed, 1);
}

// A message holding a kill-data payload must notice that the payload was destroyed before it and
// not destroy it again: the tally ends at 1.
TEST(ElementMessages, PayloadFreedFirstIsNotFreedAgain) {
  Tally tally;
  auto holder = Create<TEntity>();
  auto payloadOwned = Create<TCountedOwner>(tally);
  auto* payload = payloadOwned.get();
  holder->AddElement(Create<TVelmoMessage>(64, nullptr, nullptr, payload, true));
  holder->AddElement(std::move(payloadOwned));  // freed first: the list is freed from the end
  holder.reset();
  EXPECT_EQ(tally.destroyed, 1);
}

TEST(ElementMessages, EnvelopeRedirectsToItsOwner) {
  auto owner = Create<TReceiver>();
  auto envelope = Create<TEnvelopeEntity>();
  owner->AddElement(envelope.get());  // AddOwner of an envelope sets its owner
  owner->RemoveElement(envelope.get());
  ASSERT_EQ(envelope->Owner(), owner.get());
  auto message = Create<TVelmoMessage>(1, nullptr, envelope.get(), nullptr, false);
  bool handled = false;
  // The envelope passes the message on to its owner and rewrites FReceiver to point at that owner.
  envelope->HandleMessage(*message, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(message->FReceiver, owner.get());
  ASSERT_EQ(owner->kinds.size(), 1u);

  // Owners are offered the message until one handles it.
  auto child = Create<TOwnerElement>();
  auto second = Create<TReceiver>();
  child->AddOwner(owner.get());
  child->AddOwner(second.get());
  handled = false;
  child->OwnersHandleMessage(*message, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(owner->kinds.size(), 2u);
  EXPECT_TRUE(second->kinds.empty());
  child->RemoveOwner(owner.get());
  child->RemoveOwner(second.get());
}

// OnTimer on an entity calls OnTimer on each child; with no children it must do nothing.
TEST(ElementMessages, TimerReachesEveryChild) {
  struct TTicker : TOwnerElement {
    int ticks = 0;
    void OnTimer() override { ++ticks; }
  };
  auto root = Create<TEntity>();
  root->OnTimer();
  auto* t = root->AddElement(Create<TTicker>());
  root->OnTimer();
  EXPECT_EQ(t->ticks, 1);
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

// A vertex-sized element: the bookkeeping every element carries stays
// within 24 bytes, so a coordinate (two doubles and a tag in the spare
// byte) holds 40.
class TPooledPoint : public TElement {
  VELMO_CLASS(TPooledPoint, TElement)

 public:
  // The tag is kept in the spare byte of the element's own bookkeeping, so it costs no extra
  // space.
  uint8_t Tag() const { return spareByte(); }
  void SetTag(uint8_t tag) { setSpareByte(tag); }
  double FX = 0;
  double FY = 0;
};
VELMO_DEFINE_CLASS(TPooledPoint, "Test", b) {}

// Pooled elements, of two sizes and more than a slab's worth, stay valid after the pool is
// destroyed and are freed by their lists as usual. Weak references confirm that every one of them
// is gone at the end.
TEST(ElementPool, ElementsOutliveThePoolAndLeaveEveryListWhenDestroyed) {
  static_assert(sizeof(TElement) <= 24);
  static_assert(sizeof(TPooledPoint) <= 40);
  auto a = Create<TOwnerEntity>(QStringLiteral("A"));
  auto b = Create<TOwnerEntity>(QStringLiteral("B"));
  WeakRef<TElement> first;
  WeakRef<TElement> shared;
  std::vector<WeakRef<TElement>> all;
  {
    ElementPool pool;
    // More than one slab's worth, of two sizes.
    for (int i = 0; i < 5000; ++i) {
      // Every third element is an entity and the rest are points, so slabs of two sizes are in
      // use.
      TElement* e =
          pool.Create(i % 3 == 0 ? TOwnerEntity::staticClass() : TPooledPoint::staticClass());
      ASSERT_NE(e, nullptr);
      a->AddElement(e);
      all.emplace_back(e);
    }
    first = a->Get(0);
    shared = a->Get(1);
    b->AddElement(shared.get());
    // A pooled element may also be destroyed directly while the pool is alive.
    TElement* plain = pool.Create(TElement::staticClass());
    EXPECT_EQ(plain->className(), QStringLiteral("TElement"));
    DestroyElement(plain);
  }
  // The pool is gone, its elements are not.
  ASSERT_NE(first.get(), nullptr);
  first->SetName(QStringLiteral("still here"));
  a->FreeElement(first.get());
  EXPECT_EQ(first.get(), nullptr);
  a->FreeAll();
  EXPECT_EQ(a->ElementsCount(), 0);
  // Held by another entity as well: spared by the first, freed by the last.
  ASSERT_NE(shared.get(), nullptr);
  EXPECT_EQ(b->ElementsCount(), 1);
  b.reset();
  EXPECT_EQ(shared.get(), nullptr);
  for (const WeakRef<TElement>& e : all) EXPECT_EQ(e.get(), nullptr);
}

// Counts its live instances from any thread.
class TCountedPoint : public TElement {
  // live is atomic because the threaded test destroys instances on another thread.
  VELMO_CLASS(TCountedPoint, TElement)

 public:
  TCountedPoint() { ++live; }
  ~TCountedPoint() override { --live; }
  static inline std::atomic<int> live{0};
};
VELMO_DEFINE_CLASS(TCountedPoint, "Test", b) {}

TEST(ElementPoolThreads, ElementsFreedOnAnotherThreadWhileThePoolBuildsBesideThem) {
  // The pool counts what it builds in a slab on its own; elements of that
  // slab freed meanwhile on another thread must neither give the slab back
  // early nor keep it for ever (the sanitizer builds tell either).
  const int before = TCountedPoint::live;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<TElement*> queue;
  bool done = false;
  // The freer thread destroys elements as they are queued, and it returns only once done is set
  // and the queue is drained.
  std::thread freer([&] {
    for (;;) {
      TElement* e = nullptr;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return done || !queue.empty(); });
        if (queue.empty()) return;
        e = queue.front();
        queue.pop_front();
      }
      DestroyElement(e);
    }
  });
  {
    ElementPool pool;
    for (int i = 0; i < 20000; ++i) {
      TElement* e = pool.Create(TCountedPoint::staticClass());
      {
        const std::lock_guard lock(mutex);
        queue.push_back(e);
      }
      ready.notify_one();
    }
  }  // the pool leaves its last slab while the other thread may still free
  {
    const std::lock_guard lock(mutex);
    done = true;
  }
  ready.notify_one();
  freer.join();
  // All 20000 elements were destroyed, so the live count is back where it started.
  EXPECT_EQ(TCountedPoint::live, before);
}

// The holder count counts list entries: four quick lists plus a second entry in the first make 5.
// Removing one entry gives 4, and DestroyElement empties every list.
TEST(ElementPool, AnElementHeldByManyListsIsUnlinkedFromEach) {
  ElementPool pool;
  auto lists = Create<TEntity>();
  std::vector<TQuickEntity*> quick;
  for (int i = 0; i < 4; ++i) {
    quick.push_back(lists->AddElement(Create<TQuickEntity>()));
  }
  TElement* e = pool.Create(TPooledPoint::staticClass());
  for (TQuickEntity* q : quick) q->AddElement(e);
  quick[0]->AddElement(e);
  EXPECT_EQ(e->HolderCount(), 5);
  quick[2]->RemoveElement(e);
  EXPECT_EQ(e->HolderCount(), 4);
  DestroyElement(e);
  for (TQuickEntity* q : quick) EXPECT_EQ(q->ElementsCount(), 0);
}

// Makes an element of its own while it is being built, as a rectangle makes
// its corners.
class TEagerPoint : public TElement {
  VELMO_CLASS(TEagerPoint, TElement)

 public:
  // The corner is created through getOrCreate while the point itself is still being built.
  TEagerPoint() { FCorner.getOrCreate()->FX = 7; }
  OwnedField<TPooledPoint> FCorner;
  double FX = 0;
};
VELMO_DEFINE_CLASS(TEagerPoint, "Test", b) {}

// A Scope makes its pool current, so Create builds there. Scopes nest and restore the outer pool,
// and with none left Current is null. Eager points create their corner during their own
// construction, so the pool must allow a Create inside a Create.
TEST(ElementPool, CreateInAScopeBuildsInThePoolAndNestedCreatesGetTheirOwnRoom) {
  auto list = Create<TEntity>();
  std::vector<WeakRef<TElement>> all;
  {
    ElementPool pool;
    ElementPool::Scope scope(pool);
    EXPECT_EQ(ElementPool::Current(), &pool);
    {
      ElementPool inner;
      ElementPool::Scope nested(inner);
      EXPECT_EQ(ElementPool::Current(), &inner);
    }
    EXPECT_EQ(ElementPool::Current(), &pool);
    // More than a slab's worth, half of them built by the pool by class.
    for (int i = 0; i < 4000; ++i) {
      TEagerPoint* e = i % 2 == 0
                           ? list->AddElement(Create<TEagerPoint>())
                           : static_cast<TEagerPoint*>(pool.Create(TEagerPoint::staticClass()));
      if (i % 2 != 0) list->AddElement(e);
      e->FX = i;
      all.emplace_back(e);
      all.emplace_back(e->FCorner.get());
    }
  }
  EXPECT_EQ(ElementPool::Current(), nullptr);
  for (int i = 0; i < list->ElementsCount(); ++i) {
    auto* e = static_cast<TEagerPoint*>(list->Get(i));
    ASSERT_EQ(e->FX, i);
    ASSERT_EQ(e->FCorner->FX, 7);
  }
  list->FreeAll();
  for (const WeakRef<TElement>& e : all) EXPECT_EQ(e.get(), nullptr);
}

TEST(ElementPool, FlagsAndSpareByteShareTheirWordsWithoutDisturbingThem) {
  // The holder word carries the pool's flag beside the holders, the life
  // word the spare byte beside the life block: each must survive changes
  // of the other.
  auto list = Create<TEntity>();
  auto other = Create<TQuickEntity>();
  ElementPool pool;
  auto* point = static_cast<TPooledPoint*>(pool.Create(TPooledPoint::staticClass()));
  // The tag values are arbitrary bytes, and each is checked again after the holder count and the
  // weak reference have changed.
  point->SetTag(0xA5);
  WeakRef<TElement> ref(point);
  EXPECT_EQ(point->Tag(), 0xA5);
  point->SetTag(0xFF);
  EXPECT_EQ(ref.get(), point);
  list->AddElement(point);
  other->AddElement(point);
  // Inserting at 0 into a list that already holds the point adds a second entry, giving three
  // holders.
  other->InsertElement(0, point);
  EXPECT_EQ(point->HolderCount(), 3);
  other->RemoveElement(point);
  other->RemoveElement(point);
  EXPECT_EQ(point->HolderCount(), 1);
  EXPECT_EQ(point->Tag(), 0xFF);
  uint64_t handle = point->liveHandle();
  EXPECT_EQ(resolveLiveHandle(handle), point);
  // Clearing the tag to zero must leave the live handle resolvable.
  point->SetTag(0);
  EXPECT_EQ(resolveLiveHandle(handle), point);
  // Still known as pooled: its memory goes back to the slab, which the
  // sanitizer build checks.
  list->FreeElement(point);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(resolveLiveHandle(handle), nullptr);
}

}  // namespace
}  // namespace velmo
