#pragma once
// Dynamic properties: an entity whose named value children act as extra
// properties of an element (the attribute set of user-drawn map objects),
// and a small table built from them (a header of columns, rows of cells).

#include "framework/Values.h"

namespace velmo {

class TDynamicPropertiesSet;
class TDynamicPropertiesSetHeader;
class TDynamicPropertiesSetRows;
class TDynamicPropertiesSetRow;

// Marks an element that holds properties of another element.
class TProperties : public TOwnerEntity {
  VELMO_CLASS(TProperties, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
};

// The by-name accessors work on the children: each child's name is a
// property name. Setting an unknown name creates a child of the setter's
// type unless the set is locked.
class TDynamicProperties : public TProperties {
  VELMO_CLASS(TDynamicProperties, TProperties)

 public:
  using TProperties::TProperties;

  bool FLocked = false;

  bool HasPropertyByName(const QString& name) override;
  QString GetPropertyStringByName(const QString& name) override;
  void SetPropertyStringByName(const QString& name, const QString& value) override;
  double GetPropertyFloatByName(const QString& name) override;
  void SetPropertyFloatByName(const QString& name, double value) override;
  int32_t GetPropertyLongIntByName(const QString& name) override;
  void SetPropertyLongIntByName(const QString& name, int32_t value) override;
  int64_t GetPropertyIntByName(const QString& name) override;
  void SetPropertyIntByName(const QString& name, int64_t value) override;
  bool GetPropertyBooleanByName(const QString& name) override;
  void SetPropertyBooleanByName(const QString& name, bool value) override;

  // A new, unlocked set holding a copy of each child in order. The caller
  // owns it.
  Owned<TDynamicProperties> MakeSelfCopy();

  bool Locked() const { return FLocked; }
  void SetLocked(bool locked) { FLocked = locked; }

 protected:
  // The value child of that name, or null.
  TTypeElement* ValueChild(const QString& name);
};

// A table: a header of named columns and rows of cells, one row selected.
class TDynamicPropertiesSet : public TProperties {
  VELMO_CLASS(TDynamicPropertiesSet, TProperties)

 public:
  using TProperties::TProperties;

  int32_t FRow = 0;

  // The header and rows children, created and added on first use.
  TDynamicPropertiesSetHeader* GetHeader();
  TDynamicPropertiesSetRows* GetRows();
  // The existing children, or null; nothing is created.
  TDynamicPropertiesSetHeader* FindHeader();
  TDynamicPropertiesSetRows* FindRows();

  int RowCount();
  TDynamicPropertiesSetRow* RowAt(int index);

  // Selects row n, clamped to the rows there are; with no rows Row is -1
  // and no row is selected.
  void SetRow(int32_t row);
  int32_t GetRow() const { return FRow; }
  void SetFirstRow(bool) { SetRow(0); }
  void SetLastRow(bool) { SetRow(RowCount() - 1); }
  // Appends a locked row with one empty cell per column and selects it;
  // nothing when the header has no columns.
  void SetNewRow(bool);

  TDynamicPropertiesSetRow* ActualRow() const { return FActualRow.get(); }
  void SetActualRow(TDynamicPropertiesSetRow* row) { FActualRow = row; }

 private:
  // References to own children; they read null should a child be freed.
  WeakRef<TDynamicPropertiesSetHeader> FHeader;
  WeakRef<TDynamicPropertiesSetRows> FRows;
  WeakRef<TDynamicPropertiesSetRow> FActualRow;
};

// One TStringElement per column; the column's name is the child's name.
class TDynamicPropertiesSetHeader : public TOwnerEntity {
  VELMO_CLASS(TDynamicPropertiesSetHeader, TOwnerEntity)

 public:
  TDynamicPropertiesSetHeader() : TOwnerEntity(QStringLiteral("HEADER")) {}

  // A name=value text; a new column name adds a column (and an empty cell
  // to every row), a known one is ignored.
  void SetNextAttribute(const QString& text);
  // Separator-joined name=value items, one column each; only while the
  // table has no rows.
  void SetNextAttributesString(const QString& text);

  TDynamicPropertiesSet* Table();
};

class TDynamicPropertiesSetRows : public TOwnerEntity {
  VELMO_CLASS(TDynamicPropertiesSetRows, TOwnerEntity)

 public:
  TDynamicPropertiesSetRows() : TOwnerEntity(QStringLiteral("Rows")) {}
};

// One unnamed TStringElement per column, in column order; looks its cells up
// by column name.
class TDynamicPropertiesSetRow : public TDynamicProperties {
  VELMO_CLASS(TDynamicPropertiesSetRow, TDynamicProperties)

 public:
  using TDynamicProperties::TDynamicProperties;

  // The cell at the position of the header column of that name; null
  // without a table or such a column.
  TElement* FindElementName(const QString& name) override;
  // The table the row belongs to (through its owners), or null.
  TDynamicPropertiesSet* Table();

 private:
  WeakRef<TDynamicPropertiesSet> FTable;
};

}  // namespace velmo
