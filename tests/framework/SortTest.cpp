/*
 * Tests the sorting framework: the binary search FindInsertionIndex, entities that keep their
 * elements ordered as they are added, and sort tools that reorder an entity's elements by one or
 * two properties. Where equal keys end up depends on where the halving search meets them, not on
 * their arrival order. A separate reimplementation of that search predicts those positions so they
 * can be compared. Sort tools are driven as callers drive them, through named properties and DoIt.
 * The random tests compare results with std::sort on distinct keys, ascending and with Down.
 */
#include "framework/DynamicProperties.h"
#include "framework/Locale.h"
#include "framework/PropertyAccess.h"
#include "framework/Sorting.h"
#include "framework/TextUtils.h"
#include "framework/Values.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <set>

namespace velmo {
namespace {

// ---- helpers ---------------------------------------------------------------

QStringList childNames(TEntity& entity) {
  // Collects element names in the entity's current order, the form most order assertions compare
  // against.
  QStringList names;
  for (TElement* e : entity.Elements()) names.append(e->GetName());
  return names;
}

// Reads each element's "Value" property as text, so integer, float and string elements can all be
// compared as strings.
QStringList childValues(TEntity& entity) {
  QStringList values;
  for (TElement* e : entity.Elements())
    values.append(e->GetPropertyStringByName(QStringLiteral("Value")));
  return values;
}

// Runs a sort tool the way callers do: input, parameters, DoIt, free.
template <class Tool>
void runSort(TEntity& input, const QString& property, bool down = false,
             const QString& property1 = QString()) {
  // The tool is held by an owning pointer and released when this function returns.
  auto tool = Create<Tool>();
  tool->SetInput(&input);
  tool->SetPropertyStringByName(QStringLiteral("PropertyName"), property);
  tool->SetPropertyStringByName(QStringLiteral("PropertyName1"), property1);
  // Down is set through the string property interface as "True" or "False", like the other
  // parameters.
  tool->SetPropertyStringByName(QStringLiteral("Down"),
                                down ? QStringLiteral("True") : QStringLiteral("False"));
  tool->DoIt();
}

// An element with two integer properties A and B (and a label).
TElement* pair(TEntity& owner, int32_t a, int32_t b, const QString& label = QString()) {
  // The label becomes the element's name, which childNames reads back. Ownership moves to owner,
  // and the raw pointer is returned for later inspection.
  auto eOwned = Create<TDynamicProperties>(label);
  auto* e = eOwned.get();
  e->SetPropertyLongIntByName(QStringLiteral("A"), a);
  e->SetPropertyLongIntByName(QStringLiteral("B"), b);
  owner.AddElement(std::move(eOwned));
  return e;
}

// The insertion point the sort's binary search gives for value v in the
// ordered keys (-1: append), written from the description of the search:
// compare with the last key, then the first, then halve the open interval.
int referenceNearest(const std::vector<int>& keys, int v) {
  const int n = static_cast<int>(keys.size());
  if (n == 0) return -1;
  int hi = n - 1;
  if (v >= keys[hi]) return -1;  // greater: append; equal: after the last
  // A single key, or a value below the first key, inserts at the front; a value equal to the first
  // key goes right after it.
  if (hi == 0 || v < keys[0]) return 0;
  if (v == keys[0]) return 1;
  int lo = 0;
  // The loop keeps keys[lo] < v < keys[hi]. An equal key met at mid puts v right after that one,
  // not after the last equal key. Example: for keys 10 20 20 30 40 and v=20, hi=4, lo=0, mid=2 is
  // equal, so the result is 3.
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (v == keys[mid]) return mid + 1;
    if (v > keys[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // When the interval closes without meeting an equal key, hi is the first key greater than v.
  return hi;
}

// The order (as input positions) the binary insertion sort produces.
std::vector<int> referenceOrder(const std::vector<int>& input) {
  // order holds input positions parallel to keys, so inserting into both at the same pos yields
  // the final order as indices into input.
  std::vector<int> order;
  std::vector<int> keys;
  for (int i = 0; i < static_cast<int>(input.size()); ++i) {
    const int at = referenceNearest(keys, input[i]);
    // -1 from the search means append past the end.
    const auto pos = at < 0 ? static_cast<int>(keys.size()) : at;
    keys.insert(keys.begin() + pos, input[i]);
    order.insert(order.begin() + pos, i);
  }
  return order;
}

// ---- the search itself -----------------------------------------------------

TEST(InsertionSearch, EqualFoundAndInsertionPoints) {
  // The duplicate 20 is found at index 2 on the first mid, not at index 1.
  const std::vector<int> keys = {10, 20, 20, 30, 40};
  struct Case {
    int value;
    int index;
    int nearest;
  };
  // For each value, index is the equal key found (-1 if none) and nearest is the insertion point
  // (-1 meaning append). A value equal to or above the last key appends.
  const Case cases[] = {
      {5, -1, 0}, {10, 0, 1},  {15, -1, 1}, {20, 2, 3},   {25, -1, 3},
      {30, 3, 4}, {35, -1, 4}, {40, 4, -1}, {45, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // 99 is a sentinel, so a call that leaves nearest unset fails the check.
    int nearest = 99;
    const int index = FindInsertionIndex(
        static_cast<int>(keys.size()),
        [&](int i) { return (c.value > keys[i]) - (c.value < keys[i]); }, nearest);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(nearest, c.nearest);
  }
  int nearest = 99;
  // An empty range finds nothing and reports append.
  EXPECT_EQ(FindInsertionIndex(
                0, [](int) { return 0; }, nearest),
            -1);
  EXPECT_EQ(nearest, -1);
  // A single element: less goes before it, equal or greater after it.
  const int singleCases[][3] = {{3, -1, 0}, {7, 0, -1}, {9, -1, -1}};
  for (const auto& c : singleCases) {
    const int value = c[0];
    EXPECT_EQ(FindInsertionIndex(
                  1, [value](int) { return (value > 7) - (value < 7); }, nearest),
              c[1]);
    EXPECT_EQ(nearest, c[2]);
  }
}

// ---- sorted entities -------------------------------------------------------

TEST(SortedEntity, OrdersByNameAndNumbersInAddingOrder) {
  // TSortedEntity orders by name ignoring case, while FID numbers the elements in the order they
  // were added: b=0, A=1, c=2.
  auto sorted = Create<TSortedEntity>();
  TElement* b = Create<TOwnerElement>(QStringLiteral("b")).release();
  TElement* a = Create<TOwnerElement>(QStringLiteral("A")).release();
  TElement* c = Create<TOwnerElement>(QStringLiteral("c")).release();
  sorted->AddElement(b);
  sorted->AddElement(a);
  sorted->AddElement(c);
  // Adding nullptr is ignored, so the list still holds three names.
  sorted->AddElement(nullptr);
  EXPECT_EQ(childNames(*sorted), QStringList({"A", "b", "c"}));
  std::vector<int32_t> ids;
  for (TElement* e : sorted->Elements()) ids.push_back(e->FID);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 0, 2}));
  EXPECT_TRUE(a->IsMyOwner(sorted.get()));
  // FindElementName also ignores case and returns nullptr for a name that is not present.
  EXPECT_EQ(sorted->FindElementName(QStringLiteral("B")), b);
  EXPECT_EQ(sorted->FindElementName(QStringLiteral("a")), a);
  EXPECT_EQ(sorted->FindElementName(QStringLiteral("bb")), nullptr);
}

TEST(SortedEntity, NoDuplicatesIgnoresAnElementAlreadyListed) {
  auto sorted = Create<TSortedEntity>();
  // With NoDuplicates, adding the same pointer again neither lists it twice nor adds a second
  // owner; without it the element is listed twice.
  sorted->SetPropertyStringByName(QStringLiteral("NoDuplicates"), QStringLiteral("True"));
  TElement* x = Create<TOwnerElement>(QStringLiteral("x")).release();
  sorted->AddElement(x);
  sorted->AddElement(x);
  EXPECT_EQ(sorted->ElementsCount(), 1);
  EXPECT_EQ(x->GetOwnersCount(), 1);

  auto plain = Create<TSortedEntity>();
  TElement* y = Create<TOwnerElement>(QStringLiteral("y")).release();
  plain->AddElement(y);
  plain->AddElement(y);
  EXPECT_EQ(plain->ElementsCount(), 2);
}

TEST(SortedEntity, EqualNamesGoAfterTheEqualElementTheSearchMeets) {
  // Hand-worked: after A, E, C1 the list is A C1 E; C2 meets C1 in the
  // middle and goes after it; C3 meets C1 again (A C1 C2 E -> mid 1) and
  // goes right after C1, before C2; C4 meets C3 at mid 2.
  auto sorted = Create<TSortedEntity>();
  const char* labels[] = {"A", "E", "C1", "C2", "C3", "C4"};
  for (const char* label : labels) {
    // The name is only the first letter, so C1 to C4 compare equal and their order shows where the
    // search placed them; the full label is stored as Value.
    auto* e = Create<TStringElement>(QString::fromLatin1(label).left(1), QString::fromLatin1(label))
                  .release();
    sorted->AddElement(e);
  }
  EXPECT_EQ(childValues(*sorted), QStringList({"A", "C1", "C3", "C4", "C2", "E"}));
}

TEST(SortedByPropertyEntity, OrdersByPropertyText) {
  // Orders by the text of the property named in PropertyName, ignoring case; the nullptr added
  // below is ignored.
  auto sorted = Create<TSortedByPropertyEntity>();
  sorted->SetPropertyStringByName(QStringLiteral("PropertyName"), QStringLiteral("Value"));
  for (const char* v : {"pine", "Beech", "oak", "ash"}) {
    sorted->AddElement(Create<TStringElement>(QString::fromLatin1(v)));
  }
  sorted->AddElement(nullptr);
  EXPECT_EQ(childValues(*sorted), QStringList({"ash", "Beech", "oak", "pine"}));
  // The one-argument FindElementByProperty searches the ordered property and ignores case.
  TElement* found = sorted->FindElementByProperty(QStringLiteral("BEECH"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetPropertyStringByName(QStringLiteral("Value")), QStringLiteral("Beech"));
  EXPECT_EQ(sorted->FindElementByProperty(QStringLiteral("elm")), nullptr);
  // The two-argument look-up is still the entity's linear one.
  EXPECT_EQ(sorted->FindElementByProperty(QStringLiteral("Value"), QStringLiteral("OAK")),
            sorted->Get(2));
}

TEST(CustomSortedEntity, ComparesWithTheName) {
  // TCustomSortedEntity compares a key string with element names. FindIndex returns -1 with
  // nearest 1 for "B", between a and c, and finds "C" at index 1 despite the case difference.
  auto sorted = Create<TCustomSortedEntity>();
  sorted->AddElement(Create<TOwnerElement>(QStringLiteral("a")));
  sorted->AddElement(Create<TOwnerElement>(QStringLiteral("c")));
  int nearest = 0;
  EXPECT_EQ(sorted->FindIndex(QStringLiteral("B"), nearest), -1);
  EXPECT_EQ(nearest, 1);
  EXPECT_EQ(sorted->FindIndex(QStringLiteral("C"), nearest), 1);
  EXPECT_LT(sorted->Compare(QStringLiteral("a"), sorted->Get(1)), 0);
}

// ---- sort tools: fixed cases -----------------------------------------------

TEST(SortTools, IntegerDownAndExtremes) {
  // Down reverses numeric order, and 10 comes before 2, so values compare as integers, not as
  // text.
  auto input = Create<TOwnerEntity>();
  for (int32_t v : {1, 10, 2}) input->AddElement(Create<TIntegerElement>(v));
  runSort<TSortElementsByInteger>(*input, QStringLiteral("Value"), true);
  EXPECT_EQ(childValues(*input), QStringList({"10", "2", "1"}));

  auto extremes = Create<TOwnerEntity>();
  // Values at and next to the int32 limits, where the difference of two keys does not fit in
  // int32.
  for (int32_t v : {INT32_MAX, 0, INT32_MIN, -1, 1, INT32_MIN + 1, INT32_MAX - 1}) {
    extremes->AddElement(Create<TIntegerElement>(v));
  }
  runSort<TSortElementsByInteger>(*extremes, QStringLiteral("Value"));
  EXPECT_EQ(childValues(*extremes), QStringList({"-2147483648", "-2147483647", "-1", "0", "1",
                                                 "2147483646", "2147483647"}));

  // A decides first and B only breaks ties; B takes both INT32_MIN and INT32_MAX to cover both
  // limits.
  auto two = Create<TOwnerEntity>();
  pair(*two, INT32_MAX, 0, QStringLiteral("max"));
  pair(*two, INT32_MIN, INT32_MAX, QStringLiteral("min-max"));
  pair(*two, INT32_MIN, INT32_MIN, QStringLiteral("min-min"));
  runSort<TSortElementsBy2Integers>(*two, QStringLiteral("A"), false, QStringLiteral("B"));
  EXPECT_EQ(childNames(*two), QStringList({"min-min", "min-max", "max"}));
}

TEST(SortTools, EqualKeysFollowTheSearch) {
  // Hand-worked (see SortedEntity above): 1, 5, 3a, 3b, 3c, 3d.
  auto input = Create<TOwnerEntity>();
  const std::pair<int32_t, const char*> items[] = {{1, "1"},  {5, "5"},  {3, "3a"},
                                                   {3, "3b"}, {3, "3c"}, {3, "3d"}};
  for (const auto& [v, label] : items) pair(*input, v, 0, QString::fromLatin1(label));
  runSort<TSortElementsByInteger>(*input, QStringLiteral("A"));
  // Trace: 3a goes between 1 and 5. 3b meets 3a at mid 1 and goes to 2. 3c meets 3a again and
  // takes position 2, ahead of 3b. 3d meets 3c at mid 2 and goes to 3.
  EXPECT_EQ(childNames(*input), QStringList({"1", "3a", "3c", "3d", "3b", "5"}));
  runSort<TSortElementsByInteger>(*input, QStringLiteral("A"), true);
  // The input is now 1 3a 3c 3d 3b 5: each 3 equals the last element so
  // far and is appended; then the order is written back reversed.
  EXPECT_EQ(childNames(*input), QStringList({"5", "3b", "3d", "3c", "3a", "1"}));
}

TEST(SortTools, StringsCaseInsensitiveAndFloatsTolerant) {
  // The string sort ignores case, as Beech falling between ash and oak shows.
  auto words = Create<TOwnerEntity>();
  for (const char* w : {"pine", "Beech", "oak", "ash"})
    words->AddElement(Create<TStringElement>(QString::fromLatin1(w)));
  runSort<TSortElementsByString>(*words, QStringLiteral("Value"));
  EXPECT_EQ(childValues(*words), QStringList({"ash", "Beech", "oak", "pine"}));

  auto numbers = Create<TOwnerEntity>();
  for (const char* t : {"12,5", "-3", "1e3", "x", "0.25"})
    numbers->AddElement(Create<TStringElement>(QString::fromLatin1(t)));
  // Text is read as a number with comma decimals and exponents, so "12,5" counts as 12.5 and "1e3"
  // as 1000, which sorts last.
  runSort<TSortElementsByFloat>(*numbers, QStringLiteral("Value"));
  // "x" reads as 0.
  EXPECT_EQ(childValues(*numbers), QStringList({"-3", "x", "0.25", "12,5", "1e3"}));
}

TEST(SortTools, FloatComparisonOfUnorderedPairIsMinusOne) {
  // Direct CompareElements calls: NaN against a number gives -1 in either order, a string element
  // holding "2" is read as a number, and equal values give 0. FPropertyName is set directly,
  // bypassing the property interface.
  auto tool = Create<TSortElementsByFloat>();
  tool->FPropertyName = QStringLiteral("Value");
  auto nan = Create<TFloatElement>(std::nan(""));
  auto one = Create<TFloatElement>(1.0);
  auto two = Create<TStringElement>(QStringLiteral("2"));
  EXPECT_EQ(tool->CompareElements(nan.get(), one.get()), -1);
  EXPECT_EQ(tool->CompareElements(one.get(), nan.get()), -1);
  EXPECT_EQ(tool->CompareElements(two.get(), one.get()), 1);
  EXPECT_EQ(tool->CompareElements(one.get(), one.get()), 0);
}

TEST(SortTools, BaseToolKeepsOrderAndNothingForNoEntity) {
  // The base TSortElements keeps the input order ascending, and Down only reverses it.
  auto input = Create<TOwnerEntity>();
  for (int32_t v : {3, 1, 2}) input->AddElement(Create<TIntegerElement>(v));
  runSort<TSortElements>(*input, QStringLiteral("Value"));
  EXPECT_EQ(childValues(*input), QStringList({"3", "1", "2"}));
  runSort<TSortElements>(*input, QStringLiteral("Value"), true);
  EXPECT_EQ(childValues(*input), QStringList({"2", "1", "3"}));

  // A non-entity input and an empty entity must both leave DoIt without effect and without a
  // crash.
  auto notEntity = Create<TIntegerElement>(5);
  auto tool = Create<TSortElementsByInteger>();
  tool->SetInput(notEntity.get());
  tool->DoIt();
  auto empty = Create<TOwnerEntity>();
  tool->SetInput(empty.get());
  tool->DoIt();
  EXPECT_EQ(empty->ElementsCount(), 0);
}

TEST(SortTools, OwnershipIsUntouchedAndTheWorkListEmptied) {
  // The elements are owned by input and also listed in a TQuickEntity. After sorting, each still
  // has one owner and two holders, and the tool's work list is empty, so the sort reorders
  // references without moving ownership.
  auto input = Create<TOwnerEntity>();
  auto other = Create<TQuickEntity>();
  for (int32_t v : {3, 1, 2}) {
    auto* e = input->AddElement(Create<TIntegerElement>(v));
    other->AddElement(e);
  }
  auto tool = Create<TSortElementsByInteger>();
  tool->FPropertyName = QStringLiteral("Value");
  tool->SetInput(input.get());
  tool->DoIt();
  EXPECT_EQ(childValues(*input), QStringList({"1", "2", "3"}));
  EXPECT_EQ(tool->WorkList()->ElementsCount(), 0);
  for (TElement* e : input->Elements()) {
    EXPECT_EQ(e->GetOwnersCount(), 1);
    EXPECT_EQ(e->HolderCount(), 2);  // the input and the other list
  }
}

TEST(SortTools, NumberedParameters) {
  // Maps parameter numbers to names. The two-key tool shifts Down to number 2, and numbers past
  // the last parameter give an empty name.
  struct Case {
    TSortElements* tool;
    std::vector<QString> names;  // for numbers 0, 1, 2, 3
  };
  auto one = Create<TSortElementsByInteger>();
  auto two = Create<TSortElementsBy2Integers>();
  const Case cases[] = {
      {one.get(), {"PropertyName", "Down", "", ""}},
      {two.get(), {"PropertyName", "PropertyName1", "Down", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool->className().toStdString());
    for (int n = 0; n < 4; ++n)
      EXPECT_EQ(c.tool->NumberToPropertyName(n), c.names[static_cast<size_t>(n)]);
  }
  // SetPropertyNumber goes through the same mapping: number 1 is Down on the one-key tool but
  // PropertyName1 on the two-key tool.
  one->SetPropertyNumber(1, QStringLiteral("True"));
  EXPECT_TRUE(one->FDown);
  two->SetPropertyNumber(1, QStringLiteral("B"));
  EXPECT_EQ(two->FPropertyName1, QStringLiteral("B"));
  // Number 2 reads Down back as text, False since it was never set.
  EXPECT_EQ(two->GetPropertyNumber(2), QStringLiteral("False"));
}

// ---- sort tools against independent orderings ------------------------------

class SortRandom : public ::testing::TestWithParam<bool> {
 protected:
  // A fixed seed, so the random cases repeat on every run.
  std::mt19937 random{20240611};
  bool down() const { return GetParam(); }

  // Builds the expected text from keys sorted ascending and reverses it for the Down run, so one
  // expectation serves both directions.
  template <class T>
  void expectOrder(const std::vector<T>& sortedKeys, const QStringList& got,
                   const std::function<QString(const T&)>& text) {
    QStringList expected;
    for (const T& k : sortedKeys) expected.append(text(k));
    if (down()) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
};

// Only distinct keys are used, since the order of equal keys comes from the search. Round 0 holds
// just INT32_MIN, round 1 adds INT32_MAX, and the sizes grow from 1 to 134.
TEST_P(SortRandom, DistinctIntegersAsStdSort) {
  std::uniform_int_distribution<int32_t> draw(INT32_MIN, INT32_MAX);
  for (int round = 0; round < 20; ++round) {
    std::set<int32_t> seen;
    std::vector<int32_t> keys;
    const int n = 1 + round * 7;
    while (static_cast<int>(keys.size()) < n) {
      const int32_t v = round == 0 ? INT32_MIN : draw(random);
      if (seen.insert(v).second) keys.push_back(v);
    }
    if (round == 1) keys.push_back(INT32_MAX);
    auto input = Create<TOwnerEntity>();
    for (int32_t v : keys) input->AddElement(Create<TIntegerElement>(v));
    runSort<TSortElementsByInteger>(*input, QStringLiteral("Value"), down());
    std::vector<int32_t> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    expectOrder<int32_t>(sortedKeys, childValues(*input),
                         [](const int32_t& v) { return QString::number(v); });
  }
}

// Random lowercase words of 1 to 6 letters, without duplicates. The expected order comes from
// localeCompareText, so the tool must agree with that comparison.
TEST_P(SortRandom, DistinctStringsAsStdSort) {
  std::uniform_int_distribution<int> letter(0, 25);
  std::uniform_int_distribution<int> length(1, 6);
  for (int round = 0; round < 20; ++round) {
    std::set<QString> seen;
    std::vector<QString> keys;
    const int n = 1 + round * 5;
    while (static_cast<int>(keys.size()) < n) {
      QString s;
      const int len = length(random);
      for (int i = 0; i < len; ++i) s.append(QChar(u'a' + letter(random)));
      if (seen.insert(s).second) keys.push_back(s);
    }
    auto input = Create<TOwnerEntity>();
    for (const QString& s : keys) input->AddElement(Create<TStringElement>(s));
    runSort<TSortElementsByString>(*input, QStringLiteral("Value"), down());
    std::vector<QString> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end(),
              [](const QString& a, const QString& b) { return localeCompareText(a, b) < 0; });
    expectOrder<QString>(sortedKeys, childValues(*input), [](const QString& s) { return s; });
  }
}

// Distinct integers divided by 1000 give distinct doubles within ±1000 with three decimals,
// compared as text through formatFloat.
TEST_P(SortRandom, DistinctFloatsAsStdSort) {
  std::uniform_int_distribution<int> draw(-1000000, 1000000);
  for (int round = 0; round < 20; ++round) {
    std::set<int> seen;
    std::vector<double> keys;
    const int n = 1 + round * 6;
    while (static_cast<int>(keys.size()) < n) {
      const int v = draw(random);
      if (seen.insert(v).second) keys.push_back(v / 1000.0);
    }
    auto input = Create<TOwnerEntity>();
    for (double v : keys) input->AddElement(Create<TFloatElement>(v));
    runSort<TSortElementsByFloat>(*input, QStringLiteral("Value"), down());
    std::vector<double> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    expectOrder<double>(sortedKeys, childValues(*input),
                        [](const double& v) { return formatFloat(v); });
  }
}

// A has only seven possible values, which forces many ties that B must decide. Pairs are unique as
// a whole, and std::pair orders by first and then second, like the tool.
TEST_P(SortRandom, DistinctPairsAsStdSort) {
  std::uniform_int_distribution<int32_t> first(-3, 3);
  std::uniform_int_distribution<int32_t> second(INT32_MIN, INT32_MAX);
  for (int round = 0; round < 20; ++round) {
    std::set<std::pair<int32_t, int32_t>> seen;
    std::vector<std::pair<int32_t, int32_t>> keys;
    const int n = 1 + round * 6;
    while (static_cast<int>(keys.size()) < n) {
      const std::pair<int32_t, int32_t> k{first(random), second(random)};
      if (seen.insert(k).second) keys.push_back(k);
    }
    auto input = Create<TOwnerEntity>();
    for (const auto& [a, b] : keys) pair(*input, a, b, QStringLiteral("%1/%2").arg(a).arg(b));
    runSort<TSortElementsBy2Integers>(*input, QStringLiteral("A"), down(), QStringLiteral("B"));
    std::vector<std::pair<int32_t, int32_t>> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    expectOrder<std::pair<int32_t, int32_t>>(
        sortedKeys, childNames(*input), [](const std::pair<int32_t, int32_t>& k) {
          return QStringLiteral("%1/%2").arg(k.first).arg(k.second);
        });
  }
}

// Keys drawn from 0..range with range 1, 2, 4 or 10 repeat often, so the order among equals
// depends on the search. Both the sort tool and TSortedEntity must match referenceOrder.
TEST_P(SortRandom, EqualKeysFollowTheReferenceSearch) {
  for (int range : {1, 2, 4, 10}) {
    std::uniform_int_distribution<int> draw(0, range);
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(testing::Message() << "range " << range << " round " << round);
      const int n = 1 + round * 9;
      std::vector<int> keys;
      for (int i = 0; i < n; ++i) keys.push_back(draw(random));

      auto input = Create<TOwnerEntity>();
      for (int i = 0; i < n; ++i) pair(*input, keys[static_cast<size_t>(i)], 0, QString::number(i));
      runSort<TSortElementsByInteger>(*input, QStringLiteral("A"), down());
      QStringList expected;
      for (int i : referenceOrder(keys)) expected.append(QString::number(i));
      // Down reverses the whole ascending result, equal keys included.
      if (down()) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(childNames(*input), expected);

      // The sorted entity places equal names by the same search.
      auto sorted = Create<TSortedEntity>();
      for (int i = 0; i < n; ++i) {
        // The name is a single letter derived from the key, so equal keys give equal names; the
        // input position i is stored as Value.
        sorted->AddElement(Create<TStringElement>(
            QString(QChar(u'a' + keys[static_cast<size_t>(i)])), QString::number(i)));
      }
      QStringList expectedSorted;
      for (int i : referenceOrder(keys)) expectedSorted.append(QString::number(i));
      EXPECT_EQ(childValues(*sorted), expectedSorted);
    }
  }
}

// Runs each SortRandom test once ascending and once with Down, named Up and Down.
INSTANTIATE_TEST_SUITE_P(UpAndDown, SortRandom, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("Down") : std::string("Up");
                         });

}  // namespace
}  // namespace velmo
