/*
 * Tests property bags whose by-name accessors read and write child elements rather than published
 * fields, and the tables built from such bags. A TDynamicProperties creates a typed child on the
 * first write of an unknown name unless FLocked is set. Later writes convert the value through the
 * existing child's own type. A TDynamicPropertiesSet creates a header and a rows container when
 * they are first asked for. Header columns decide which cells each new row gets, and rows come out
 * locked, so only column names are writable. A row resolves a name through the header of whichever
 * table currently holds it, so columns must exist before rows can be made.
 */
#include "framework/DynamicProperties.h"
#include "framework/PropertyAccess.h"
#include "framework/ValueLists.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmo {
namespace {

// ---- TDynamicProperties ----------------------------------------------------

TEST(DynamicProperties, UnlockedSettersCreateChildOfTheSettersType) {
  // One row per typed setter: set writes the name "P" through that setter, created is the class
  // the new child must have, and text is how that child prints back as a string.
  struct Case {
    const char* setter;
    std::function<void(TElement&)> set;
    const ClassInfo* created;
    const char* text;  // GetPropertyStringByName afterwards
  };
  // The Int case passes 2^32 + 9 = 4294967305, and only the low 32 bits, 9, reach the integer
  // child. The Float case shows the child's fixed-width exponent text.
  const Case cases[] = {
      {"String",
       [](TElement& e) { e.SetPropertyStringByName(QStringLiteral("P"), QStringLiteral("abc")); },
       &TStringElement::staticClass(), "abc"},
      {"Float", [](TElement& e) { e.SetPropertyFloatByName(QStringLiteral("P"), 2.5); },
       &TFloatElement::staticClass(), " 2.50000000000000E+0000"},
      {"LongInt", [](TElement& e) { e.SetPropertyLongIntByName(QStringLiteral("P"), -4); },
       &TIntegerElement::staticClass(), "-4"},
      {"Int (low 32 bits)",
       [](TElement& e) { e.SetPropertyIntByName(QStringLiteral("P"), (int64_t{1} << 32) + 9); },
       &TIntegerElement::staticClass(), "9"},
      {"Boolean", [](TElement& e) { e.SetPropertyBooleanByName(QStringLiteral("P"), true); },
       &TBooleanElement::staticClass(), "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setter);
    // A fresh bag each round, so every setter runs on an empty, unlocked bag and must add exactly
    // one child.
    auto props = Create<TDynamicProperties>();
    c.set(*props);
    ASSERT_EQ(props->ElementsCount(), 1);
    EXPECT_EQ(&props->Get(0)->classInfo(), c.created);
    EXPECT_EQ(props->Get(0)->GetName(), QStringLiteral("P"));
    // Lookup ignores case: "p" finds the child named "P".
    EXPECT_TRUE(props->HasPropertyByName(QStringLiteral("p")));
    EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("P")), QString::fromUtf8(c.text));
  }
}

// "Height" written as a long int must become a TIntegerElement child and read back as plain "5",
// like any other name.
TEST(DynamicProperties, HeightFromLongIntReadsAsText) {
  auto props = Create<TDynamicProperties>();
  props->SetPropertyLongIntByName(QStringLiteral("Height"), 5);
  auto* child = dynamic_cast<TIntegerElement*>(props->FindElementName(QStringLiteral("Height")));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("Height")), QStringLiteral("5"));
}

// Once FLocked is set, a write to a name with no child does nothing, whatever the value type. A
// write to an existing child converts the value into that child's type, which stays a string here,
// so false is stored as "FALSE".
TEST(DynamicProperties, LockedIgnoresUnknownNamesButUpdatesKnownOnes) {
  auto props = Create<TDynamicProperties>();
  props->AddElement(Create<TStringElement>(QStringLiteral("Known"), QStringLiteral("old")));
  props->FLocked = true;
  // Baseline count: neither the ignored writes nor the updates of Known may change it.
  const int before = props->ElementsCount();

  props->SetPropertyStringByName(QStringLiteral("Unknown"), QStringLiteral("v"));
  props->SetPropertyFloatByName(QStringLiteral("Unknown"), 1.5);
  props->SetPropertyLongIntByName(QStringLiteral("Unknown"), 1);
  props->SetPropertyIntByName(QStringLiteral("Unknown"), 1);
  props->SetPropertyBooleanByName(QStringLiteral("Unknown"), true);
  EXPECT_EQ(props->ElementsCount(), before);
  EXPECT_FALSE(props->HasPropertyByName(QStringLiteral("Unknown")));

  // Lower-case "known" reaches the child "Known", so case-insensitive matching also holds for
  // locked updates.
  props->SetPropertyStringByName(QStringLiteral("known"), QStringLiteral("new"));
  EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("Known")), QStringLiteral("new"));
  props->SetPropertyBooleanByName(QStringLiteral("Known"), false);
  EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("Known")), QStringLiteral("FALSE"));
  props->SetPropertyFloatByName(QStringLiteral("Known"), 0.5);
  EXPECT_EQ(props->GetPropertyFloatByName(QStringLiteral("Known")), 0.5);
  props->SetPropertyLongIntByName(QStringLiteral("Known"), 7);
  EXPECT_EQ(props->GetPropertyLongIntByName(QStringLiteral("Known")), 7);
  EXPECT_EQ(props->ElementsCount(), before);
}

TEST(DynamicProperties, ChildrenShadowPublishedProperties) {
  auto props = Create<TDynamicProperties>();
  // The by-name accessors see children only, so "Name" is a property like
  // any other; the published Locked stays reachable through its own table.
  EXPECT_FALSE(props->HasPropertyByName(QStringLiteral("Name")));
  // Writing "Name" adds a child called Name instead of renaming the bag, which still reports its
  // class name through GetName.
  props->SetPropertyStringByName(QStringLiteral("Name"), QStringLiteral("attribute"));
  EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("Name")), QStringLiteral("attribute"));
  EXPECT_EQ(props->GetName(), QStringLiteral("TDynamicProperties"));
  // SetPropStringByName goes through the published property table, which still reaches Locked; the
  // text "True" sets FLocked.
  SetPropStringByName(props.get(), QStringLiteral("Locked"), QStringLiteral("True"));
  EXPECT_TRUE(props->FLocked);
}

// Reads of absent names give empty, zero or false and must not create a child as a side effect, as
// the final count of zero shows.
TEST(DynamicProperties, MissingNamesReadNeutral) {
  auto props = Create<TDynamicProperties>();
  EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("x")), QString());
  EXPECT_EQ(props->GetPropertyFloatByName(QStringLiteral("x")), 0.0);
  EXPECT_EQ(props->GetPropertyLongIntByName(QStringLiteral("x")), 0);
  EXPECT_EQ(props->GetPropertyIntByName(QStringLiteral("x")), 0);
  EXPECT_FALSE(props->GetPropertyBooleanByName(QStringLiteral("x")));
  EXPECT_EQ(props->ElementsCount(), 0);
}

// Each getter converts through the child's own type. The string "ano" reads as true, the float
// -7.9 becomes -7 under both integer getters (cut toward zero), and a boolean prints as "true".
TEST(DynamicProperties, GettersUseTheChildsConversions) {
  auto props = Create<TDynamicProperties>();
  props->AddElement(Create<TStringElement>(QStringLiteral("S"), QStringLiteral("ano")));
  props->AddElement(Create<TFloatElement>(QStringLiteral("F"), -7.9));
  props->AddElement(Create<TBooleanElement>(QStringLiteral("B"), true));
  EXPECT_TRUE(props->GetPropertyBooleanByName(QStringLiteral("S")));
  EXPECT_EQ(props->GetPropertyLongIntByName(QStringLiteral("F")), -7);
  EXPECT_EQ(props->GetPropertyIntByName(QStringLiteral("F")), -7);
  EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("B")), QStringLiteral("true"));
  EXPECT_TRUE(props->GetPropertyBooleanByName(QStringLiteral("B")));
}

// The 64-bit accessors keep values beyond 32 bits where the child can hold
// them.
TEST(DynamicProperties, SixtyFourBitAccessorsOnTextChildren) {
  // The string child keeps the 64-bit value as its decimal text.
  auto props = Create<TDynamicProperties>();
  props->AddElement(Create<TStringElement>(QStringLiteral("Id"), QString()));
  props->SetPropertyIntByName(QStringLiteral("Id"), 9000000000);
  EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("Id")), QStringLiteral("9000000000"));
  EXPECT_EQ(props->GetPropertyIntByName(QStringLiteral("Id")), 9000000000);
  // 9000000000 wrapped to 32 bits would be 410065408, so the 0 read here means the 32-bit getter
  // gives up instead of wrapping, while the 64-bit getter returns the value whole.
  EXPECT_EQ(props->GetPropertyLongIntByName(QStringLiteral("Id")), 0);  // does not fit 32 bits
}

// MakeSelfCopy must return a new bag that is unlocked even though the source is locked. It holds a
// distinct copy of every child, with the same class, name and text, each owned by the copy.
TEST(DynamicProperties, MakeSelfCopyCopiesEachChild) {
  auto props = Create<TDynamicProperties>();
  props->FLocked = true;
  auto referenced = Create<TOwnerElement>(QStringLiteral("r"));
  props->AddElement(Create<TStringElement>(QStringLiteral("S"), QStringLiteral("text")));
  props->AddElement(Create<TIntegerElement>(QStringLiteral("I"), 3));
  props->AddElement(Create<TFloatElement>(QStringLiteral("F"), 0.1));
  props->AddElement(Create<TPointerElement>(QStringLiteral("P"), referenced.get()));

  Owned<TDynamicProperties> copy(props->MakeSelfCopy());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->FLocked);
  ASSERT_EQ(copy->ElementsCount(), props->ElementsCount());
  for (int i = 0; i < props->ElementsCount(); ++i) {
    SCOPED_TRACE(i);
    auto* a = dynamic_cast<TTypeElement*>(props->Get(i));
    auto* b = dynamic_cast<TTypeElement*>(copy->Get(i));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(&a->classInfo(), &b->classInfo());
    EXPECT_EQ(a->GetName(), b->GetName());
    EXPECT_EQ(a->GetAsString(), b->GetAsString());
    EXPECT_TRUE(b->IsMyOwner(copy.get()));
  }
  // The copied pointer child still refers to the original referenced element, not to a copy of it,
  // as its _Element property shows by giving that element's live handle.
  EXPECT_EQ(copy->Get(3)->GetPropertyStringByName(QStringLiteral("_Element")),
            QString::number(referenced->liveHandle()));

  // Writes to the copy, including a new child that the unlocked copy accepts, leave the source
  // unchanged.
  copy->SetPropertyStringByName(QStringLiteral("S"), QStringLiteral("changed"));
  copy->SetPropertyStringByName(QStringLiteral("New"), QStringLiteral("n"));
  EXPECT_EQ(props->GetPropertyStringByName(QStringLiteral("S")), QStringLiteral("text"));
  EXPECT_EQ(copy->ElementsCount(), props->ElementsCount() + 1);
}

// ---- the table -------------------------------------------------------------

QStringList rowCells(TDynamicPropertiesSetRow* row) {
  // Collects each cell's text in column order. Every child of the row must be a TTypeElement,
  // because the cast result is used directly.
  QStringList cells;
  for (int i = 0; i < row->ElementsCount(); ++i) {
    cells.append(dynamic_cast<TTypeElement*>(row->Get(i))->GetAsString());
  }
  return cells;
}

// GetHeader and GetRows create their children, named HEADER and Rows, on the first call and return
// the same objects after that. The table's Header property reads as the header's live handle.
TEST(DynamicPropertiesSet, HeaderAndRowsCreatedOnFirstUse) {
  auto table = Create<TDynamicPropertiesSet>();
  EXPECT_EQ(table->ElementsCount(), 0);
  TDynamicPropertiesSetHeader* header = table->GetHeader();
  TDynamicPropertiesSetRows* rows = table->GetRows();
  EXPECT_EQ(header->GetName(), QStringLiteral("HEADER"));
  EXPECT_EQ(rows->GetName(), QStringLiteral("Rows"));
  EXPECT_EQ(table->GetHeader(), header);
  EXPECT_EQ(table->GetRows(), rows);
  EXPECT_EQ(table->ElementsCount(), 2);
  EXPECT_EQ(table->GetPropertyStringByName(QStringLiteral("Header")),
            QString::number(header->liveHandle()));
}

TEST(DynamicPropertiesSet, HeaderFoundByClassAfterLoading) {
  // A table read from a file has its children but not yet its field
  // references.
  auto table = Create<TDynamicPropertiesSet>();
  auto headerOwned = Create<TDynamicPropertiesSetHeader>();
  auto* header = headerOwned.get();
  // A non-header child goes first, so GetHeader has to find the loaded header by class rather than
  // take the first child, and it must not create a second one.
  table->AddElement(Create<TStringElement>(QStringLiteral("other")));
  table->AddElement(std::move(headerOwned));
  EXPECT_EQ(table->GetHeader(), header);
  EXPECT_EQ(table->ElementsCount(), 2);
}

TEST(DynamicPropertiesSet, ColumnsRowsAndCellLookUp) {
  auto table = Create<TDynamicPropertiesSet>();
  TDynamicPropertiesSetHeader* header = table->GetHeader();

  // Without columns no row can be made.
  SetPropStringByName(table.get(), QStringLiteral("NewRow"), QStringLiteral("True"));
  // NewRow is refused while the header has no columns.
  EXPECT_EQ(table->RowCount(), 0);

  // Each comma-separated "Name=Label" pair adds one column, named by the part before the "=".
  SetPropStringByName(header, QStringLiteral("NextAttributesString"),
                      QStringLiteral("A=Area, B=Gain"));
  ASSERT_EQ(header->ElementsCount(), 2);
  EXPECT_EQ(header->Get(0)->GetName(), QStringLiteral("A"));
  EXPECT_EQ(header->Get(1)->GetName(), QStringLiteral("B"));

  SetPropStringByName(table.get(), QStringLiteral("NewRow"), QStringLiteral("True"));
  SetPropStringByName(table.get(), QStringLiteral("NewRow"), QStringLiteral("True"));
  ASSERT_EQ(table->RowCount(), 2);
  TDynamicPropertiesSetRow* row0 = table->RowAt(0);
  TDynamicPropertiesSetRow* row1 = table->RowAt(1);
  // New rows come out locked, and the last row made becomes the current one: FRow is its index 1,
  // and ActualRow returns it.
  EXPECT_TRUE(row0->FLocked);
  EXPECT_EQ(table->FRow, 1);
  EXPECT_EQ(table->ActualRow(), row1);
  // Each row starts with one empty cell per column.
  EXPECT_EQ(rowCells(row0), QStringList({"", ""}));

  // Lower-case "b" fills column B. "Z" names no column, so the locked row ignores it and name
  // lookups for Z stay empty.
  row0->SetPropertyStringByName(QStringLiteral("b"), QStringLiteral("x"));
  row0->SetPropertyStringByName(QStringLiteral("Z"), QStringLiteral("ignored"));  // locked
  EXPECT_EQ(rowCells(row0), QStringList({"", "x"}));
  EXPECT_EQ(row0->GetPropertyStringByName(QStringLiteral("B")), QStringLiteral("x"));
  EXPECT_TRUE(row0->HasPropertyByName(QStringLiteral("A")));
  EXPECT_FALSE(row0->HasPropertyByName(QStringLiteral("Z")));
  EXPECT_EQ(row0->FindElementName(QStringLiteral("Z")), nullptr);

  // A third column: every row grows by one empty cell, found by its name.
  SetPropStringByName(header, QStringLiteral("NextAttribute"), QStringLiteral("C=Cena"));
  EXPECT_EQ(rowCells(row0), QStringList({"", "x", ""}));
  EXPECT_EQ(rowCells(row1), QStringList({"", "", ""}));
  // The appended cell sits last, at index 2, and is found by the new column's name C.
  EXPECT_EQ(row1->FindElementName(QStringLiteral("C")), row1->Get(2));
  row1->SetPropertyStringByName(QStringLiteral("C"), QStringLiteral("100"));
  EXPECT_EQ(row1->GetPropertyStringByName(QStringLiteral("c")), QStringLiteral("100"));

  // A known column name is not added again.
  header->SetNextAttribute(QStringLiteral("A=again"));
  EXPECT_EQ(header->ElementsCount(), 3);
  EXPECT_EQ(row0->ElementsCount(), 3);

  // The separator-joined form works only while there are no rows.
  header->SetNextAttributesString(QStringLiteral("D=d"));
  EXPECT_EQ(header->ElementsCount(), 3);
}

// SetRow and the Row, FirstRow and LastRow properties clamp the selection into 0..RowCount-1. With
// no rows, any selection gives FRow -1 and no actual row.
TEST(DynamicPropertiesSet, RowSelectionIsClamped) {
  auto table = Create<TDynamicPropertiesSet>();
  table->SetRow(3);
  EXPECT_EQ(table->FRow, -1);
  EXPECT_EQ(table->ActualRow(), nullptr);

  table->GetHeader()->SetNextAttribute(QStringLiteral("A=a"));
  for (int i = 0; i < 3; ++i) table->SetNewRow(true);
  struct Case {
    const char* property;
    const char* value;
    int row;
  };
  // With three rows, -5 clamps to 0 and 99 to 2. FirstRow and LastRow still select rows 0 and 2
  // when given "False".
  const Case cases[] = {
      {"Row", "1", 1},          {"Row", "-5", 0},        {"Row", "99", 2},
      {"FirstRow", "False", 0}, {"LastRow", "False", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.property << "=" << c.value);
    SetPropStringByName(table.get(), QString::fromLatin1(c.property), QString::fromLatin1(c.value));
    EXPECT_EQ(table->FRow, c.row);
    EXPECT_EQ(table->ActualRow(), table->RowAt(c.row));
  }
}

// Freeing the current row through the rows container makes ActualRow null and the ActualRow
// property read "0". A later SetRow(0) gives -1, because no rows remain.
TEST(DynamicPropertiesSet, FreedRowIsNoLongerActualOrFound) {
  auto table = Create<TDynamicPropertiesSet>();
  table->GetHeader()->SetNextAttribute(QStringLiteral("A=a"));
  table->SetNewRow(true);
  TDynamicPropertiesSetRow* row = table->RowAt(0);
  ASSERT_EQ(table->ActualRow(), row);
  table->GetRows()->FreeElement(row);
  EXPECT_EQ(table->ActualRow(), nullptr);
  EXPECT_EQ(table->GetPropertyStringByName(QStringLiteral("ActualRow")), QStringLiteral("0"));
  table->SetRow(0);
  EXPECT_EQ(table->FRow, -1);
}

// A row outside any table has no header to map names to columns, so even its own child "A" cannot
// be found by name.
TEST(DynamicPropertiesSet, RowWithoutTableFindsNothing) {
  auto row = Create<TDynamicPropertiesSetRow>();
  row->AddElement(Create<TStringElement>(QStringLiteral("A"), QStringLiteral("1")));
  EXPECT_EQ(row->FindElementName(QStringLiteral("A")), nullptr);
  EXPECT_EQ(row->GetPropertyStringByName(QStringLiteral("A")), QString());
}

// Cells keep their positions when a row moves, but names are resolved through the new table's
// header. The value written under A, the first column of the first table, therefore reads under B,
// the first column of the second.
TEST(DynamicPropertiesSet, RowMovedToAnotherTableUsesThatTablesHeader) {
  auto first = Create<TDynamicPropertiesSet>();
  auto second = Create<TDynamicPropertiesSet>();
  first->GetHeader()->SetNextAttributesString(QStringLiteral("A=a,B=b"));
  second->GetHeader()->SetNextAttributesString(QStringLiteral("B=b,A=a"));
  first->SetNewRow(true);
  TDynamicPropertiesSetRow* row = first->RowAt(0);
  row->SetPropertyStringByName(QStringLiteral("A"), QStringLiteral("first cell"));
  EXPECT_EQ(row->GetPropertyStringByName(QStringLiteral("A")), QStringLiteral("first cell"));

  // The row is added to the second table before it is removed from the first, so it is never
  // without a holder between the two calls.
  second->GetRows()->AddElement(row);
  first->GetRows()->RemoveElement(row);
  // In the second table "A" is the second column.
  EXPECT_EQ(row->GetPropertyStringByName(QStringLiteral("A")), QString());
  EXPECT_EQ(row->GetPropertyStringByName(QStringLiteral("B")), QStringLiteral("first cell"));
  EXPECT_EQ(row->Table(), second.get());
}

}  // namespace
}  // namespace velmo
