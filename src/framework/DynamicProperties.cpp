/*
 * Implements by-name property access over an entity's named value children. It also implements a
 * small table made of a header entity, a rows entity and row entities whose cells are matched to
 * columns by position. Getters fall back to an empty or zero value when no value child exists.
 * Setters create a child of their own type only when the set is unlocked and no child of that name
 * exists at all. The table caches its header, its rows and the selected row in weak references,
 * and checks the cached header and rows against its child list before each use. Rows made by
 * SetNewRow are locked, so by-name setting on them changes existing cells and adds none.
 */
#include "framework/DynamicProperties.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/ValueLists.h"

#include <algorithm>

namespace velmo {

// ---- TDynamicProperties ----------------------------------------------------

TTypeElement* TDynamicProperties::ValueChild(const QString& name) {
  // FindElementName is virtual. For a row it resolves through the position of the header column,
  // not through the cell's own name.
  return dynamic_cast<TTypeElement*>(FindElementName(name));
}

bool TDynamicProperties::HasPropertyByName(const QString& name) {
  return FindElementName(name) != nullptr;
}

QString TDynamicProperties::GetPropertyStringByName(const QString& name) {
  const TTypeElement* value = ValueChild(name);
  return value ? value->GetAsString() : QString();
}

void TDynamicProperties::SetPropertyStringByName(const QString& name, const QString& value) {
  if (TTypeElement* child = ValueChild(name)) {
    child->SetAsString(value);
  } else if (!FLocked && FindElementName(name) == nullptr) {
    AddElement(Create<TStringElement>(name, value));
  }
}

double TDynamicProperties::GetPropertyFloatByName(const QString& name) {
  const TTypeElement* value = ValueChild(name);
  return value ? value->GetAsFloat() : 0.0;
}

void TDynamicProperties::SetPropertyFloatByName(const QString& name, double value) {
  if (TTypeElement* child = ValueChild(name)) {
    child->SetAsFloat(value);
  } else if (!FLocked && FindElementName(name) == nullptr) {
    AddElement(Create<TFloatElement>(name, value));
  }
}

int32_t TDynamicProperties::GetPropertyLongIntByName(const QString& name) {
  const TTypeElement* value = ValueChild(name);
  return value ? value->GetAsInteger() : 0;
}

void TDynamicProperties::SetPropertyLongIntByName(const QString& name, int32_t value) {
  if (TTypeElement* child = ValueChild(name)) {
    child->SetAsInteger(value);
  } else if (!FLocked && FindElementName(name) == nullptr) {
    AddElement(Create<TIntegerElement>(name, value));
  }
}

// The 64-bit accessors use the 64-bit conversions of the child, so a text
// or float child keeps a value beyond 32 bits; an integer child keeps the
// low 32 bits as always.
int64_t TDynamicProperties::GetPropertyIntByName(const QString& name) {
  const TTypeElement* value = ValueChild(name);
  return value ? value->GetAsNativeInt() : 0;
}

void TDynamicProperties::SetPropertyIntByName(const QString& name, int64_t value) {
  if (TTypeElement* child = ValueChild(name)) {
    child->SetAsNativeInt(value);
  } else if (!FLocked && FindElementName(name) == nullptr) {
    // A new child is an integer element, so the value is cut to its low 32 bits through uint32_t.
    // For example, 0x100000005 is stored as 5 and 0xFFFFFFFF as -1.
    AddElement(Create<TIntegerElement>(name, static_cast<int32_t>(static_cast<uint32_t>(value))));
  }
}

bool TDynamicProperties::GetPropertyBooleanByName(const QString& name) {
  const TTypeElement* value = ValueChild(name);
  return value ? value->GetAsBoolean() : false;
}

void TDynamicProperties::SetPropertyBooleanByName(const QString& name, bool value) {
  if (TTypeElement* child = ValueChild(name)) {
    child->SetAsBoolean(value);
  } else if (!FLocked && FindElementName(name) == nullptr) {
    AddElement(Create<TBooleanElement>(name, value));
  }
}

Owned<TDynamicProperties> TDynamicProperties::MakeSelfCopy() {
  Owned<TDynamicProperties> copy = Create<TDynamicProperties>();
  // Iterates over a snapshot of the child list, so adding to the copy cannot disturb the walk.
  // Null entries are skipped rather than copied.
  for (TElement* child : std::vector<TElement*>(Elements().begin(), Elements().end())) {
    if (child) copy->AddElement(CreateElementCopy(child));
  }
  return copy;
}

// ---- TDynamicPropertiesSet -------------------------------------------------

TDynamicPropertiesSetHeader* TDynamicPropertiesSet::FindHeader() {
  TDynamicPropertiesSetHeader* header = FHeader.get();
  // The cached header counts only while it is still one of this set's children. Otherwise the
  // first child of the header class is looked up and cached, and that may be null.
  if (header && IndexOf(header) >= 0) return header;
  header = dynamic_cast<TDynamicPropertiesSetHeader*>(
      FindElementClass(TDynamicPropertiesSetHeader::staticClass()));
  FHeader = header;
  return header;
}

TDynamicPropertiesSetRows* TDynamicPropertiesSet::FindRows() {
  TDynamicPropertiesSetRows* rows = FRows.get();
  // Same revalidation as FindHeader; a stale rows pointer is replaced by a fresh look-up.
  if (rows && IndexOf(rows) >= 0) return rows;
  rows = dynamic_cast<TDynamicPropertiesSetRows*>(
      FindElementClass(TDynamicPropertiesSetRows::staticClass()));
  FRows = rows;
  return rows;
}

TDynamicPropertiesSetHeader* TDynamicPropertiesSet::GetHeader() {
  if (TDynamicPropertiesSetHeader* header = FindHeader()) return header;
  // Created only when FindHeader found none, so repeated GetHeader calls keep one header child.
  auto* header = AddElement(Create<TDynamicPropertiesSetHeader>());
  FHeader = header;
  return header;
}

TDynamicPropertiesSetRows* TDynamicPropertiesSet::GetRows() {
  if (TDynamicPropertiesSetRows* rows = FindRows()) return rows;
  auto* rows = AddElement(Create<TDynamicPropertiesSetRows>());
  FRows = rows;
  return rows;
}

int TDynamicPropertiesSet::RowCount() {
  TDynamicPropertiesSetRows* rows = FindRows();
  // With no rows child this reports 0 and does not create one.
  return rows ? rows->ElementsCount() : 0;
}

TDynamicPropertiesSetRow* TDynamicPropertiesSet::RowAt(int index) {
  TDynamicPropertiesSetRows* rows = FindRows();
  // No rows child, or an index outside 0..count-1, gives null instead of the list's out_of_range
  // exception.
  if (rows == nullptr || index < 0 || index >= rows->ElementsCount()) return nullptr;
  return dynamic_cast<TDynamicPropertiesSetRow*>(rows->Get(index));
}

void TDynamicPropertiesSet::SetRow(int32_t row) {
  const int count = RowCount();
  if (count == 0) {
    FRow = -1;
    FActualRow = nullptr;
    return;
  }
  // Example: with 3 rows, SetRow(7) selects row 2 and SetRow(-4) selects row 0. SetLastRow passes
  // RowCount() - 1 and lands on the last row.
  FRow = std::clamp(row, 0, count - 1);
  FActualRow = RowAt(FRow);
}

void TDynamicPropertiesSet::SetNewRow(bool) {
  TDynamicPropertiesSetHeader* header = FindHeader();
  // Without columns there is no cell to make, so no row is added and the selection stays as it
  // was.
  if (header == nullptr || header->ElementsCount() == 0) return;
  auto rowOwned = Create<TDynamicPropertiesSetRow>();
  auto* row = rowOwned.get();
  // Locked before its cells are added, so later by-name setters on the row only reach cells found
  // through header positions.
  row->SetLocked(true);
  // One unnamed cell per column, in column order; the row finds cells by index, never by their own
  // names.
  for (int i = 0; i < header->ElementsCount(); ++i) row->AddElement(Create<TStringElement>());
  GetRows()->AddElement(std::move(rowOwned));
  // The new row is the last one, so this selects it.
  SetRow(RowCount() - 1);
}

// ---- TDynamicPropertiesSetHeader -------------------------------------------

TDynamicPropertiesSet* TDynamicPropertiesSetHeader::Table() {
  return dynamic_cast<TDynamicPropertiesSet*>(FindOwnerClass(TDynamicPropertiesSet::staticClass()));
}

void TDynamicPropertiesSetHeader::SetNextAttribute(const QString& text) {
  // The column's name comes from the text. The check below uses that name, so a duplicate column
  // is dropped before it joins the list.
  Owned<TStringElement> column = Create<TStringElement>(NameIsValueText{text});
  if (FindElementName(column->GetName()) != nullptr) return;
  AddElement(column.release());
  TDynamicPropertiesSet* table = Table();
  TDynamicPropertiesSetRows* rows = table ? table->FindRows() : nullptr;
  if (rows == nullptr) return;
  // Every existing row gets one more empty cell at its end, keeping cell positions in step with
  // the new column's position. Rows that are not entities are skipped.
  for (TElement* row : std::vector<TElement*>(rows->Elements().begin(), rows->Elements().end())) {
    if (auto* entity = dynamic_cast<TEntity*>(row)) entity->AddElement(Create<TStringElement>());
  }
}

void TDynamicPropertiesSetHeader::SetNextAttributesString(const QString& text) {
  TDynamicPropertiesSet* table = Table();
  // Once rows exist, column lists given this way are refused; only an empty table takes them.
  if (table && table->RowCount() > 0) return;
  ForEachSeparatedPiece(text, u',', [this](const QString& item) { SetNextAttribute(item); });
}

// ---- TDynamicPropertiesSetRow ----------------------------------------------

TDynamicPropertiesSet* TDynamicPropertiesSetRow::Table() {
  // The cached table still counts while this row is one of its rows.
  if (TDynamicPropertiesSet* cached = FTable.get()) {
    TDynamicPropertiesSetRows* rows = cached->FindRows();
    // IsMyOwner checks that the cached table's current rows entity is still one of this row's
    // owners.
    if (rows && IsMyOwner(rows)) return cached;
  }
  // Otherwise each owner is asked, through its own owners, for a TDynamicPropertiesSet; the first
  // one found is cached.
  for (int i = 0; i < GetOwnersCount(); ++i) {
    TEntity* owner = GetOwnerEntity(i);
    if (owner == nullptr) continue;
    if (auto* table = dynamic_cast<TDynamicPropertiesSet*>(
            owner->FindOwnerClass(TDynamicPropertiesSet::staticClass()))) {
      FTable = table;
      return table;
    }
  }
  // Cleared so a table the row no longer belongs to is not reused on the next call.
  FTable = nullptr;
  return nullptr;
}

TElement* TDynamicPropertiesSetRow::FindElementName(const QString& name) {
  TDynamicPropertiesSet* table = Table();
  if (table == nullptr) return nullptr;
  TDynamicPropertiesSetHeader* header = table->FindHeader();
  if (header == nullptr) return nullptr;
  TElement* column = header->FindElementName(name);
  if (column == nullptr) return nullptr;
  // The column's index in the header is the index of this row's cell.
  const int position = header->IndexOf(column);
  // A row with fewer cells than the column's position yields null rather than an exception from
  // Get.
  if (position < 0 || position >= ElementsCount()) return nullptr;
  return Get(position);
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TProperties, "E_type", b) {}

VELMO_DEFINE_CLASS(TDynamicProperties, "E_type", b) {
  // Locked reads and writes the field directly, with no setter logic.
  b.prop("Locked", &TDynamicProperties::FLocked, &TDynamicProperties::FLocked);
}

VELMO_DEFINE_CLASS(TDynamicPropertiesSet, "E_type", b) {
  using S = TDynamicPropertiesSet;
  // Header and Rows use GetHeader and GetRows, so reading either property creates that child if it
  // is missing.
  b.prop("Header", &S::GetHeader, nullptr)
      .never()
      .prop("Rows", &S::GetRows, nullptr)
      .never()
      .prop("Row", &S::GetRow, &S::SetRow)
      .prop("FirstRow", nullptr, &S::SetFirstRow)
      .never()
      .prop("LastRow", nullptr, &S::SetLastRow)
      .never()
      .prop("NewRow", nullptr, &S::SetNewRow)
      .never()
      .prop("ActualRow", &S::ActualRow, &S::SetActualRow);
}

VELMO_DEFINE_CLASS(TDynamicPropertiesSetHeader, "E_type", b) {
  using H = TDynamicPropertiesSetHeader;
  b.prop("NextAttribute", nullptr, &H::SetNextAttribute)
      .never()
      .prop("NextAttributesString", nullptr, &H::SetNextAttributesString)
      .never();
}

VELMO_DEFINE_CLASS(TDynamicPropertiesSetRows, "E_type", b) {}

VELMO_DEFINE_CLASS(TDynamicPropertiesSetRow, "E_type", b) {}

}  // namespace velmo
