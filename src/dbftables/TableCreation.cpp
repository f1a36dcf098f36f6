/*
 * Turns field definitions from three sources into DbfFieldDef lists and hands them to
 * CreateDbfFile. The sources are the TFieldDefElement children of an entity, the lines of a text
 * description, and the field descriptors of a template dBase file. The two file-driven creators
 * report problems through the platform's user messages and add CISLO when no field has that name.
 * They refuse to create a table whose only field is CISLO. TFieldDefElement also maps its dBase
 * type to an SQL type text and to TDbFieldType, and its class definition exposes both as read-only
 * properties.
 */
#include "dbftables/TableCreation.h"

#include "dbftables/DbfFile.h"
#include "dbftables/TextFiles.h"
#include "framework/ClassBuilder.h"

#include "platform/Services.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

namespace velmo {

namespace {

void Show(const QString& text) {
  platform::userMessages().showMessage(text);
}

// The element's name becomes the field name; size and decimals widen from uint16_t to int.
DbfFieldDef DefOf(const TFieldDefElement& def) {
  return {def.GetName(), def.FdbType, def.FdbSize, def.FdbDecimal};
}

// Matched case-insensitively, so a field "cislo" counts and no second CISLO is added.
bool HasCislo(const std::vector<DbfFieldDef>& fieldDefs) {
  for (const DbfFieldDef& s : fieldDefs) {
    if (s.name.compare(QStringLiteral("CISLO"), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The field a topology table cannot do without.
DbfFieldDef CisloDef() {
  return {QStringLiteral("CISLO"), 'N', 6, 0};
}

// Equal absolute paths match even for files that do not exist. The canonical comparison also
// resolves symbolic links, but it needs both files to exist, because canonicalFilePath() is empty
// for a missing file.
bool SameFile(const QString& a, const QString& b) {
  const QFileInfo fa(a);
  const QFileInfo fb(b);
  if (fa.absoluteFilePath() == fb.absoluteFilePath()) return true;
  return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

// ---- TFieldDefElement -------------------------------------------------------------

QString TFieldDefElement::GetSQLType() const {
  switch (FdbType) {
    case 'C':
      return QStringLiteral("char(%1)").arg(FdbSize);
    case 'D':
      return QStringLiteral("date");
    case 'L':
      return QStringLiteral("boolean");
    case 'N':
      // Example: N with width 10 and 2 decimals gives "decimal(10,2)".
      return QStringLiteral("decimal(%1,%2)").arg(FdbSize).arg(FdbDecimal);
    default:
      return {};
  }
}

TDbFieldType TFieldDefElement::GetDB_DBType() const {
  switch (FdbType) {
    case 'C':
      return TDbFieldType::ftString;
    case 'D':
      return TDbFieldType::ftDate;
    case 'L':
      return TDbFieldType::ftBoolean;
    case 'N':
      // N with decimals maps to float, N without to integer.
      return FdbDecimal > 0 ? TDbFieldType::ftFloat : TDbFieldType::ftInteger;
    default:
      return TDbFieldType::ftUnknown;
  }
}

// ---- creation ------------------------------------------------------------------------

bool CreateDBFTable(const QString& path, TEntity& definitions, QString* error) {
  std::vector<DbfFieldDef> fieldDefs;
  // Children that are not TFieldDefElement are skipped; the order of the children is the order of
  // the fields. Validation is left to CreateDbfFile.
  for (TElement* child : definitions.Elements()) {
    if (const auto* def = dynamic_cast<const TFieldDefElement*>(child))
      fieldDefs.push_back(DefOf(*def));
  }
  return CreateDbfFile(path, fieldDefs, error);
}

bool VytvorDBDleCRT(const QString& description, const QString& path) {
  const QString failure = QStringLiteral("Problém s vytvořením DBF dle ") + description;
  std::optional<QStringList> lines = ReadTextLines(description);
  if (!lines) {
    Show(failure);
    return false;
  }
  // Messages name only the file, not its directory.
  const QString file = QFileInfo(description).fileName();
  static const QRegularExpression kBlanks(QStringLiteral("[ \\t]+"));
  std::vector<DbfFieldDef> fieldDefs;
  for (qsizetype i = 0; i < lines->size(); ++i) {
    const QString& line = (*lines)[i];
    const QString lineNo = QString::number(i + 1);
    // Blank lines are skipped without a message.
    if (line.trimmed().isEmpty()) continue;
    const QChar first = line.at(0);
    // Comment signs count only in the first column: line.at(0) is the raw first character, so "
    // ;x" is parsed as a field line.
    if (first == u'(' || first == u';' || first == u'{') continue;
    // Split on runs of blanks and tabs: "NAZEV C 30" gives three tokens, "CENA N 10 2" gives four.
    const QStringList tokens = line.trimmed().split(kBlanks);
    if (tokens.isEmpty() || tokens[0].isEmpty()) {
      Show(file + QStringLiteral(": Spatne jmeno polozky, radek c.") + lineNo);
      continue;
    }
    // Each bad line is shown and skipped; the remaining lines still make the table.
    if (tokens.size() < 3 || tokens.size() > 4) {
      Show(file + QStringLiteral(": Spatny radek c.") + lineNo);
      continue;
    }
    // The type is upper-cased, so "n" is accepted as N.
    const QString type = tokens[1].toUpper();
    if (type.size() != 1 || !QStringLiteral("CDLN").contains(type)) {
      Show(file + QStringLiteral(": Spatny typ polozky, radek c.") + lineNo);
      continue;
    }
    bool widthOk = false;
    bool decimalsOk = true;
    const int width = tokens[2].toInt(&widthOk);
    // Decimals default to 0 with three tokens; a token that is not a number makes toInt fail,
    // which rejects the line.
    const int decimals = tokens.size() == 4 ? tokens[3].toInt(&decimalsOk) : 0;
    DbfFieldDef fieldDef{tokens[0], type.at(0).toLatin1(), width, decimals};
    // Numbers that are none, or a name, width or decimals a dBase table
    // cannot hold.
    if (!widthOk || !decimalsOk || !IsValidDbfFieldDef(fieldDef)) {
      Show(file + QStringLiteral(": Spatny radek c.") + lineNo);
      continue;
    }
    fieldDefs.push_back(fieldDef);
  }
  // An empty list returns false without a message.
  if (fieldDefs.empty()) return false;
  // CISLO goes last. After that, fewer than 2 fields means CISLO was the only one (for example, a
  // description listing just "CISLO N 6"), and no table is made.
  if (!HasCislo(fieldDefs)) fieldDefs.push_back(CisloDef());
  if (fieldDefs.size() < 2) return false;
  QString why;
  if (!CreateDbfFile(path, fieldDefs, &why)) {
    // CreateDbfFile's reason is shown in parentheses after the general failure text.
    Show(failure + QStringLiteral(" (") + why + u')');
    return false;
  }
  return true;
}

bool VytvorDBDleDBF(const QString& templatePath, const QString& path) {
  const QString failure = QStringLiteral("Problém s vytvořením DBF dle ") + templatePath;
  if (SameFile(templatePath, path)) {
    // Creating the new table would replace its own template.
    Show(failure);
    return false;
  }
  QFile file(templatePath);
  if (!file.open(QIODevice::ReadOnly)) {
    Show(failure);
    return false;
  }
  const QByteArray head = file.read(32);
  if (head.size() < 32) {
    Show(failure);
    return false;
  }
  // The header length is bytes 8–9, little-endian.
  const int headerLength = static_cast<uint8_t>(head[8]) | (static_cast<uint8_t>(head[9]) << 8);
  std::vector<DbfFieldDef> fieldDefs;
  // Below 64 bytes there is no room for a field descriptor after the 32-byte file header, so the
  // template gives no fields and false is returned.
  if (headerLength >= 64) {
    // A 97-byte header (32 bytes, two descriptors and the terminator) gives 97 / 32 − 1 = 2
    // descriptors, so 64 bytes are read; the parser also stops at the 0x0D terminator or the last
    // whole descriptor.
    const qint64 count = headerLength / 32 - 1;
    const QByteArray descriptors = file.read(32 * count);
    for (const DbfField& f : ParseDbfFieldDescriptors(descriptors)) {
      // Other dBase dialects store floating point numbers as "F".
      const char type = f.type == 'F' ? 'N' : f.type;
      // Decimals are kept only for N; for C, D and L they become 0. Field validity is checked by
      // CreateDbfFile, not here.
      fieldDefs.push_back({f.name, type, f.width, type == 'N' ? f.decimals : 0});
    }
  }
  if (fieldDefs.empty()) return false;
  if (!HasCislo(fieldDefs)) fieldDefs.push_back(CisloDef());
  if (fieldDefs.size() < 2) return false;
  QString why;
  if (!CreateDbfFile(path, fieldDefs, &why)) {
    Show(failure + QStringLiteral(" (") + why + u')');
    return false;
  }
  return true;
}

// ---- class tables ----------------------------------------------------------------------

const EnumType& dbFieldTypeEnum() {
  // The names are listed in the same order as TDbFieldType's enumerators.
  static const EnumType type{
      QStringLiteral("TFieldType"),
      {QStringLiteral("ftUnknown"), QStringLiteral("ftString"), QStringLiteral("ftDate"),
       QStringLiteral("ftBoolean"), QStringLiteral("ftFloat"), QStringLiteral("ftInteger")}};
  return type;
}

VELMO_DEFINE_CLASS(TFieldDefElement, "CreaDBF", b) {
  using F = TFieldDefElement;
  // SQLType and DB_DBType have no setter: they are derived from dbType, dbSize and dbDecimal.
  b.prop("dbType", &F::FdbType, &F::FdbType)
      .prop("dbSize", &F::FdbSize, &F::FdbSize)
      .prop("dbDecimal", &F::FdbDecimal, &F::FdbDecimal)
      .prop("Sel", &F::FSel, &F::FSel)
      .prop("SQLType", &F::GetSQLType, nullptr)
      .never()
      .enumeration("DB_DBType", dbFieldTypeEnum(), &F::GetDB_DBType, nullptr)
      .never();
}

}  // namespace velmo
