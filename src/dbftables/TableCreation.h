#pragma once
// Creating attribute tables: from field definitions, from a text
// description (one field per line: name, type C/D/L/N, length, decimals)
// or from the field list of a template dBase file. A table is always made
// aside and put in place whole.

#include "framework/Element.h"

#include <cstdint>

namespace velmo {

// The dBase library's field types.
enum class TDbFieldType : uint8_t { ftUnknown, ftString, ftDate, ftBoolean, ftFloat, ftInteger };
const EnumType& dbFieldTypeEnum();

// One field of a table to be created; its name is the field name.
class TFieldDefElement : public TOwnerElement {
  VELMO_CLASS(TFieldDefElement, TOwnerElement)

 public:
  using TOwnerElement::TOwnerElement;

  char FdbType = 'C';
  uint16_t FdbSize = 0;
  uint16_t FdbDecimal = 0;
  bool FSel = false;

  // "char(n)", "date", "boolean", "decimal(n,d)"; empty for other types.
  QString GetSQLType() const;
  TDbFieldType GetDB_DBType() const;
};

// Creates a table at path with one field per TFieldDefElement child of
// definitions, in order, replacing a file at path. Nothing is written when
// a definition is invalid (the reason goes to error).
bool CreateDBFTable(const QString& path, TEntity& definitions, QString* error = nullptr);
inline bool CreateTable(const QString& path, TEntity& definitions, QString* error = nullptr) {
  return CreateDBFTable(path, definitions, error);
}

// Creates a table at path from a text description. Invalid lines are shown
// to the user and skipped; a field "CISLO" (N, 6, 0) is added when none is
// named so. True when a table was created: that needs a field besides
// "CISLO".
bool VytvorDBDleCRT(const QString& description, const QString& path);
// Creates a table at path with the fields of the template dBase file (and
// "CISLO" when it has none). The template itself is never replaced. True
// when a table was created.
bool VytvorDBDleDBF(const QString& templatePath, const QString& path);

}  // namespace velmo
