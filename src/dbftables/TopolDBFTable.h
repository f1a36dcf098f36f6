#pragma once
// The attribute table of an object register: one dBase table current at a
// time (a register's objects of different kinds live in different files),
// the look-up of an object's row through the table's index file, field
// access by name, appending, creating missing tables and field transfers.
//
// Look-ups. The index says which record holds object n. An object the index
// does not list has no row. An index that disagrees with its table (an
// entry naming a record beyond the table or one whose "CISLO" is another
// number, or records the index does not account for) is rebuilt from the
// table, at most once per table for the life of this element; after that a
// wrong entry only answers "no row". A missing index is built (that counts
// as the one rebuild). Indexes stay in memory while their table is in use,
// so that an index that cannot be written still serves.
//
// Files. The table file is edited in place, record by record, as dBase
// tables are: each change is written and flushed when it is posted. An
// index is replaced whole when it is rebuilt and one entry is written in
// place when an object number is set; it is derived data, and a damaged
// entry is detected and rebuilt.

#include "dbftables/DbfFile.h"
#include "dbftables/DbfIndex.h"
#include "topology/TopoElements.h"

#include <QHash>
#include <QSet>

namespace velmo {

class TDynamicProperties;
class TMovedItemContainer;

class TTopolDBFTable : public TDatasetElement, public TopolAttributeTable {
  VELMO_CLASS(TTopolDBFTable, TDatasetElement)

 public:
  TTopolDBFTable();

  int32_t AktCislo = 0;
  int32_t LastRecNo = 0;
  bool FWrongDB = false;

  DbfTable& Dbf() const { return *dbf_; }
  // An index has been rebuilt (or built) for the current table.
  bool FNewIndexFile() const { return rebuilt_.contains(dbf_->tableName()); }

  // ---- published ----
  QString GetCreateFileName() const { return FCreateFileName; }
  void SetCreateFileName(const QString& path) { FCreateFileName = path; }
  // The path of the loaded transfer script; empty without one.
  QString GetTransferScript() const;
  void SetTransferScript(const QString& path);
  QString GetShortTableName() const;
  void SetCislo(int32_t n) { SetRecordForCislo(n); }

  // ---- making a table current ----
  bool SetForName(const QString& path) override;
  bool SetForNameCislo(const QString& path, int32_t n) override;
  bool SetForTopolObject(const QString& blockDirectory, char type, int32_t kind, int32_t n);
  // A registered topology element's table and row; false for other
  // elements.
  bool SetForTopolEntity(TElement* element);
  // Positions the current table on object n's row.
  bool SetRecordForCislo(int32_t n);

  // ---- fields ----
  bool FieldExists(const QString& name) override;
  QString GetFieldAsString(const QString& name) override;
  // Writes and posts the field of the current row; false when the field is
  // missing, the table is read only or the value does not fit.
  bool SetFieldAsString(const QString& name, const QString& value) override;
  struct TextAndInteger {
    QString text;
    int32_t value = 0;
    bool isInteger = false;
  };
  TextAndInteger FieldAsStringAndInteger(const QString& name);
  // The field's whole number through a format with one integer conversion
  // (e.g. "%4.4d"); empty without the field or for an unusable format.
  QString IntegerFieldAsFormatedString(const QString& name, const QString& format);
  // "CISLO" of the current row as a whole number; 0 when it is none.
  int32_t GetCislo();
  // Writes n into "CISLO" of the current row and into the index.
  bool SetObjectNo(int32_t n);

  bool WriteThrough(const QString& path, int32_t n, const QString& field, const QString& value,
                    QString* error) override;

  // ---- appending and creating ----
  bool AddForTopolObject(const QString& blockDirectory, char type, int32_t kind, int32_t n);
  bool AddForTopolEntity(TElement* element);
  bool CreateAndAppend();
  bool OKCreateTableFromCreateFile(const QString& path);

  // ---- transfers into the current row ----
  void TransferFieldsFromDBF(TTopolDBFTable* source);
  void TransferFieldsFromProperties(TElement* element);
  void TransferFieldsFromDynamicProperties(TDynamicProperties* properties);

  // ---- the index of the current table ----
  bool OKIndexFile();
  bool OKCreateIndexFile();

 protected:
  void BeforeDestruction() override;

 private:
  // Closes the current table and makes path current, read only.
  void SwitchTo(const QString& path);
  bool AppendTo(const QString& path, int32_t n);
  // Builds the current table's index; `shown` tells whether the failure
  // was already shown to the user.
  bool BuildIndex(bool& shown);
  TopolIndex* CurrentIndex();
  // The field part of a name, when the name is this table's.
  std::optional<QString> FieldPart(const QString& name) const;
  int FieldOf(const QString& name);
  bool SetField(int index, const QString& value, QString* error);
  void RememberIndex(const QString& table, TopolIndex index);

  DbfTable* dbf_ = nullptr;  // owned through the dataset element
  QString FCreateFileName;
  Owned<TMovedItemContainer> script_;
  QHash<QString, TopolIndex> indexes_;
  QSet<QString> rebuilt_;
};

// Path spelling of tables: either separator on input, the platform's out.
QString NormalizeTablePath(const QString& path);

}  // namespace velmo
