/*
 * Binds topology objects to their rows in dBase attribute tables. TTopolDBFTable owns one DbfTable
 * (dbf_), switches it between table paths and between read-only and writable mode, and finds an
 * object's row through the table's ".IND" index. Indexes are cached per table path in indexes_ (at
 * most kKeptIndexes). rebuilt_ records each table whose index was built this run, so a stale index
 * is rebuilt at most once per table before FWrongDB is set. Field access by name accepts a
 * "table." prefix. Writes go through SetField, which posts the row and keeps the index in step
 * when CISLO changes. Tables missing on append are created from FCreateFileName.
 */
#include "dbftables/TopolDBFTable.h"

#include "dbftables/TableCreation.h"
#include "dbftables/TransferScript.h"
#include "framework/ClassBuilder.h"
#include "framework/DynamicProperties.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {

// Backslashes become slashes first, so a path written with either separator gives the same native
// text and compares equal to the table name.
QString NormalizeTablePath(const QString& path) {
  QString normalized = path;
  normalized.replace(u'\\', u'/');
  return QDir::toNativeSeparators(normalized);
}

namespace {

const QString kCislo = QStringLiteral("CISLO");

// Indexes kept in memory at once; a register's objects rarely spread over
// more kinds, and each index holds at most 2 MB.
constexpr qsizetype kKeptIndexes = 8;

// One integer through a printf-like format: "%%" and one conversion
// [-][0][width][.precision] d, u, x or X. Widths are bounded so that a
// format read from a file cannot ask for a huge text. nullopt for anything
// else.
std::optional<QString> FormatInteger(const QString& format, int64_t value) {
  QString out;
  bool converted = false;
  // Characters outside a conversion are copied as they are; a '%' at the very end fails the whole
  // format.
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c != u'%') {
      out.append(c);
      continue;
    }
    if (++i >= format.size()) return std::nullopt;
    if (format.at(i) == u'%') {
      out.append(u'%');
      continue;
    }
    // A second conversion fails the format: only one value is ever formatted.
    if (converted) return std::nullopt;
    bool left = false;
    bool zero = false;
    // Flags may come in any order and may repeat; '-' overrides '0' when padding.
    for (; i < format.size() && (format.at(i) == u'-' || format.at(i) == u'0'); ++i) {
      (format.at(i) == u'-' ? left : zero) = true;
    }
    auto number = [&](int& n) {
      n = 0;
      bool any = false;
      for (; i < format.size() && format.at(i).isDigit(); ++i) {
        n = n * 10 + format.at(i).digitValue();
        any = true;
        // A width or precision above 64 fails the format.
        if (n > 64) return false;
      }
      return any;
    };
    int width = 0;
    int precision = -1;
    // A width that is present but too large fails; an absent width stays 0.
    if (i < format.size() && format.at(i).isDigit() && !number(width)) return std::nullopt;
    if (i < format.size() && format.at(i) == u'.') {
      ++i;
      if (!number(precision)) return std::nullopt;
    }
    // The format must reach a conversion letter; length modifiers such as "l" are not accepted.
    if (i >= format.size()) return std::nullopt;
    const QChar kind = format.at(i);
    QString digits;
    bool negative = false;
    if (kind == u'd') {
      negative = value < 0;
      // The magnitude is formed in unsigned arithmetic: for INT64_MIN, value + 1 fits in int64_t,
      // and negating it and adding 1 gives 9223372036854775808 without overflow.
      digits = QString::number(negative ? -(value + 1) + uint64_t{1} : uint64_t(value));
    } else if (kind == u'u') {
      // u, x and X use only the low 32 bits: -1 gives "4294967295" with %u and "ffffffff" with %x.
      digits = QString::number(static_cast<uint32_t>(value));
    } else if (kind == u'x' || kind == u'X') {
      digits = QString::number(static_cast<uint32_t>(value), 16);
      if (kind == u'X') digits = digits.toUpper();
    } else {
      return std::nullopt;
    }
    // Precision pads the digits with zeros before the sign is added: "%.4d" of -7 gives "-0007".
    if (precision > digits.size()) digits.prepend(QString(precision - digits.size(), u'0'));
    if (negative) digits.prepend(u'-');
    if (digits.size() < width) {
      // Zero padding applies only without '-' and without a precision, and it goes after the sign:
      // "%05d" of -42 gives "-0042".
      const QString pad(width - digits.size(), zero && !left && precision < 0 ? u'0' : u' ');
      if (left) {
        digits.append(pad);
      } else if (pad.at(0) == u'0' && negative) {
        digits.insert(1, pad);
      } else {
        digits.prepend(pad);
      }
    }
    out.append(digits);
    converted = true;
  }
  return out;
}

}  // namespace

TTopolDBFTable::TTopolDBFTable() {
  // dbf_ keeps a raw pointer to the table, whose unique_ptr is moved into SetTable.
  auto table = std::make_unique<DbfTable>();
  dbf_ = table.get();
  SetTable(std::move(table));
}

void TTopolDBFTable::BeforeDestruction() {
  // The script and the cached indexes are released before the base teardown; dbf_ is cleared only
  // after it.
  script_.reset();
  indexes_.clear();
  TDatasetElement::BeforeDestruction();
  dbf_ = nullptr;
}

// ---- transfer script ---------------------------------------------------------------

QString TTopolDBFTable::GetTransferScript() const {
  return script_ ? script_->GetFileName() : QString();
}

void TTopolDBFTable::SetTransferScript(const QString& path) {
  // Setting the same file again keeps the loaded script; an empty or missing path leaves no
  // script, and GetTransferScript then returns empty.
  if (script_ && path == script_->GetFileName()) return;
  script_.reset();
  if (path.isEmpty() || !QFileInfo::exists(path)) return;
  script_ = Create<TMovedItemContainer>();
  script_->SetFileName(path);
}

QString TTopolDBFTable::GetShortTableName() const {
  const QString name = dbf_->tableName();
  // "/data/ULICE.DBF" gives "ULICE"; a table with no name gives empty text.
  return name.isEmpty() ? QString() : QFileInfo(name).completeBaseName();
}

// ---- making a table current ---------------------------------------------------------

void TTopolDBFTable::SwitchTo(const QString& path) {
  // A newly named table always starts read-only; open() then opens it in that mode.
  dbf_->close();
  dbf_->setReadOnly(true);
  dbf_->setTableName(path);
}

bool TTopolDBFTable::SetForName(const QString& path) {
  const QString table = NormalizeTablePath(path);
  if (table.isEmpty()) return false;
  if (!QFileInfo::exists(table)) {
    // A current table whose file went is current no more.
    if (table == dbf_->tableName()) dbf_->close();
    return false;
  }
  // The same table stays as it is, open or not, in whatever mode it already has.
  if (table != dbf_->tableName()) SwitchTo(table);
  return dbf_->open();
}

bool TTopolDBFTable::SetForNameCislo(const QString& path, int32_t n) {
  const QString table = NormalizeTablePath(path);
  if (table.isEmpty()) return false;
  if (!QFileInfo::exists(table)) {
    if (table == dbf_->tableName()) dbf_->close();
    return false;
  }
  if (table != dbf_->tableName()) SwitchTo(table);
  // AktCislo is set before opening, so it holds n even when the open or the look-up fails.
  AktCislo = n;
  return dbf_->open() && SetRecordForCislo(n);
}

bool TTopolDBFTable::SetForTopolObject(const QString& blockDirectory, char type, int32_t kind,
                                       int32_t n) {
  return SetForNameCislo(GetDBFNameForTopolObject(blockDirectory, type, kind), n);
}

bool TTopolDBFTable::SetForTopolEntity(TElement* element) {
  auto* topo = dynamic_cast<TTopoLElement*>(element);
  if (topo == nullptr) return false;
  const QString path = topo->GetDBFName();
  // Registered objects are found by their number in the register, as their
  // own reads and writes find them.
  return !path.isEmpty() && SetForNameCislo(path, topo->GetOrigNo());
}

// ---- the index ---------------------------------------------------------------------------

void TTopolDBFTable::RememberIndex(const QString& table, TopolIndex index) {
  // Eviction removes the first cached entry, in the container's iteration order, whose key is not
  // the incoming table.
  if (!indexes_.contains(table) && indexes_.size() >= kKeptIndexes) {
    // Drop one that is not the current table's.
    for (auto it = indexes_.begin(); it != indexes_.end(); ++it) {
      if (it.key() != table) {
        indexes_.erase(it);
        break;
      }
    }
  }
  indexes_[table] = std::move(index);
}

TopolIndex* TTopolDBFTable::CurrentIndex() {
  auto it = indexes_.find(dbf_->tableName());
  return it == indexes_.end() ? nullptr : &it.value();
}

bool TTopolDBFTable::BuildIndex(bool& shown) {
  shown = false;
  const QString table = dbf_->tableName();
  // The table is marked rebuilt before anything can fail, so even a failed build counts as its one
  // rebuild.
  rebuilt_.insert(table);
  // The cached index is dropped first, so on failure the table has none in memory.
  indexes_.remove(table);
  if (table.isEmpty() || !dbf_->open()) return false;
  const QString indexPath = IndexPathOf(table);
  TopolIndex index;
  const int cislo = dbf_->fieldIndex(kCislo);
  // Without a CISLO field the index stays empty, and it is still written and cached.
  if (cislo >= 0) {
    int32_t failed = 0;
    int64_t number = 0;
    std::optional<TopolIndex> built = TopolIndex::Build(*dbf_, cislo, &failed, &number);
    if (!built) {
      ShowMessage(QStringLiteral("Chyba práce s DBF ") + table +
                  QStringLiteral(" při čtení záznamu pro CISLO = ") + QString::number(number));
      // shown tells the caller that the user has already seen a message.
      shown = true;
      return false;
    }
    index = std::move(*built);
  }
  // An index that cannot be written still serves this run.
  if (!index.Write(indexPath)) {
    ShowMessage(QStringLiteral("Index ") + indexPath + QStringLiteral(" nelze vytvorit"));
  }
  RememberIndex(table, std::move(index));
  return true;
}

bool TTopolDBFTable::OKCreateIndexFile() {
  bool shown = false;
  return BuildIndex(shown);
}

bool TTopolDBFTable::OKIndexFile() {
  const QString table = dbf_->tableName();
  if (table.isEmpty()) return false;
  // A cached index is used without checking it against the table again.
  if (CurrentIndex() != nullptr) return true;
  // LastRecNo is reset only when the index has to be loaded.
  LastRecNo = 0;
  if (!dbf_->open()) return false;
  const QString indexPath = IndexPathOf(table);
  const bool exists = QFileInfo::exists(indexPath);
  std::optional<TopolIndex> index = exists ? TopolIndex::Read(indexPath) : std::nullopt;
  // Missing, unreadable or disagreeing with the table: built (once).
  if ((!index || index->DisagreesWith(dbf_->recordCount())) && !rebuilt_.contains(table)) {
    bool shown = false;
    if (BuildIndex(shown)) return true;
    // When the build failed without a message (for example, the table would not open), the index
    // read from disk, if any, is used below.
    if (shown) return false;
  }
  if (!index) {
    ShowMessage(QStringLiteral("Index ") + indexPath +
                (exists ? QStringLiteral(" nelze vytvořit") : QStringLiteral(" je nepřístupný")));
    return false;
  }
  RememberIndex(table, std::move(*index));
  return true;
}

bool TTopolDBFTable::SetRecordForCislo(int32_t n) {
  AktCislo = n;
  // Numbers outside the range never address the index.
  if (!IsValidObjectNumber(n)) return false;
  if (!dbf_->open() || !OKIndexFile()) return false;
  // At most two look-ups: one in the current index and, if that points at a wrong row, one after a
  // rebuild.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const TopolIndex* index = CurrentIndex();
    if (index == nullptr) return false;
    const int32_t r = index->RecordOf(n);
    if (r == TopolIndex::kNoRecord) return false;  // no row for this object
    // The row must exist, be read fresh from disk, be live and carry n in CISLO; anything else
    // means the index is stale.
    if (r >= 1 && r <= dbf_->recordCount() && dbf_->moveTo(r, true) && !dbf_->isDeleted() &&
        GetCislo() == n) {
      LastRecNo = r;
      return true;
    }
    // The index is stale.
    if (rebuilt_.contains(dbf_->tableName())) {
      // Set when an index built this run still points at a wrong row.
      FWrongDB = true;
      return false;
    }
    bool shown = false;
    if (!BuildIndex(shown)) return false;
    // After a successful rebuild the loop tries again; a second miss finds the table in rebuilt_
    // and sets FWrongDB.
    FWrongDB = false;
  }
  return false;
}

// ---- fields ---------------------------------------------------------------------------

std::optional<QString> TTopolDBFTable::FieldPart(const QString& name) const {
  // A name without a dot is the field itself. "ULICE.NAZEV" gives "NAZEV" only when the current
  // table's base name is ULICE (in any letter case); otherwise it names no field.
  const qsizetype dot = name.indexOf(u'.');
  if (dot < 0) return name;
  if (name.left(dot).compare(GetShortTableName(), Qt::CaseInsensitive) != 0) return std::nullopt;
  return name.mid(dot + 1);
}

int TTopolDBFTable::FieldOf(const QString& name) {
  // A closed table has no fields, so every name is missing.
  if (!dbf_->isOpen()) return -1;
  const std::optional<QString> field = FieldPart(name);
  return field ? dbf_->fieldIndex(*field) : -1;
}

bool TTopolDBFTable::FieldExists(const QString& name) {
  return FieldOf(name) >= 0;
}

QString TTopolDBFTable::GetFieldAsString(const QString& name) {
  const int index = FieldOf(name);
  return index >= 0 ? dbf_->fieldText(index) : QString();
}

bool TTopolDBFTable::SetField(int field, const QString& value, QString* error) {
  // field must be a valid index into fields(); CISLO is recognised in any letter case.
  const bool cislo =
      dbf_->fields()[static_cast<size_t>(field)].name.compare(kCislo, Qt::CaseInsensitive) == 0;
  // Object numbers before and after; 0 (no object number) for none.
  const int64_t before = cislo ? DbfWholeNumber(dbf_->rawField(field)).value_or(0) : 0;
  if (!dbf_->setFieldText(field, value, error)) return false;
  // Each field write is posted at once, so the row is on disk before the index is touched.
  if (!dbf_->post()) {
    if (error != nullptr) *error = dbf_->lastError();
    return false;
  }
  if (!cislo) return true;
  // The row's object number changed, and with it the index.
  const int32_t r = dbf_->recNo();
  const int64_t after = DbfWholeNumber(dbf_->rawField(field)).value_or(0);
  // An unchanged number leaves the index as it is.
  if (before == after) return true;
  // The row is written whatever becomes of the index: an index that cannot
  // be had now is rebuilt when it is next needed.
  const bool indexed = OKIndexFile();
  dbf_->moveTo(r);  // building an index walks the table
  if (!indexed) return true;
  TopolIndex* index = CurrentIndex();
  const QString indexPath = IndexPathOf(dbf_->tableName());
  const bool onDisk = QFileInfo::exists(indexPath);
  // put updates the cached entry and, when the index file exists, patches only that entry on disk
  // instead of rewriting the file.
  auto put = [&](int64_t n, int32_t record) {
    index->Set(static_cast<int32_t>(n), record);
    if (onDisk) TopolIndex::WriteEntry(indexPath, static_cast<int32_t>(n), record);
  };
  // The old number's entry is cleared only if it pointed at this row, so the same number held by
  // another row keeps its entry.
  if (IsValidObjectNumber(before) && index->RecordOf(before) == r) {
    put(before, TopolIndex::kNoRecord);
  }
  if (IsValidObjectNumber(after)) put(after, r);
  return true;
}

bool TTopolDBFTable::SetFieldAsString(const QString& name, const QString& value) {
  const int index = FieldOf(name);
  return index >= 0 && SetField(index, value, nullptr);
}

TTopolDBFTable::TextAndInteger TTopolDBFTable::FieldAsStringAndInteger(const QString& name) {
  TextAndInteger result;
  const int index = FieldOf(name);
  if (index < 0) return result;
  result.text = dbf_->fieldText(index);
  const std::optional<int64_t> n = DbfWholeNumber(dbf_->rawField(index));
  // Only values that fit in int32_t count as integers; the text is returned either way.
  if (n && *n >= INT32_MIN && *n <= INT32_MAX) {
    result.value = static_cast<int32_t>(*n);
    result.isInteger = true;
  }
  return result;
}

QString TTopolDBFTable::IntegerFieldAsFormatedString(const QString& name, const QString& format) {
  const int index = FieldOf(name);
  if (index < 0) return {};
  // A blank or non-whole field formats as 0; a format FormatInteger rejects gives empty text.
  const int64_t value = DbfWholeNumber(dbf_->rawField(index)).value_or(0);
  return FormatInteger(format, value).value_or(QString());
}

int32_t TTopolDBFTable::GetCislo() {
  const int index = dbf_->fieldIndex(kCislo);
  if (index < 0) return 0;
  const std::optional<int64_t> n = DbfWholeNumber(dbf_->rawField(index));
  // A missing field, or a blank, non-whole or out-of-range value, gives 0.
  return n && *n >= INT32_MIN && *n <= INT32_MAX ? static_cast<int32_t>(*n) : 0;
}

bool TTopolDBFTable::SetObjectNo(int32_t n) {
  return SetFieldAsString(kCislo, QString::number(n));
}

bool TTopolDBFTable::WriteThrough(const QString& path, int32_t n, const QString& field,
                                  const QString& value, QString* error) {
  // The first reason is kept (an error already set is not overwritten), and the table is closed
  // and left read-only on every failure.
  auto failed = [&](const QString& why) {
    if (error != nullptr && error->isEmpty()) *error = why;
    dbf_->close();
    dbf_->setReadOnly(true);
    return false;
  };
  const QString table = NormalizeTablePath(path);
  if (table.isEmpty() || !QFileInfo::exists(table)) {
    return failed(QStringLiteral("tabulka neexistuje"));
  }
  // The table is closed and reopened writable even when it is already the current one.
  dbf_->close();
  dbf_->setTableName(table);
  dbf_->setReadOnly(false);
  if (!dbf_->open()) return failed(dbf_->lastError());
  // Only the object's own row is ever edited.
  if (!SetRecordForCislo(n)) {
    return failed(QStringLiteral("v tabulce není řádek objektu %1").arg(n));
  }
  const int index = FieldOf(field);
  if (index < 0) return failed(QStringLiteral("tabulka nemá položku ") + field);
  QString why;
  if (!SetField(index, value, &why)) return failed(why);
  // After a successful write the table is closed and left read-only, as after a failure.
  dbf_->close();
  dbf_->setReadOnly(true);
  return true;
}

// ---- appending and creating -------------------------------------------------------------

bool TTopolDBFTable::AppendTo(const QString& path, int32_t n) {
  const QString table = NormalizeTablePath(path);
  if (table.isEmpty()) return false;
  // When switching tables, a missing table is created from FCreateFileName before it is named.
  if (table != dbf_->tableName()) {
    dbf_->close();
    if (!QFileInfo::exists(table) && !OKCreateTableFromCreateFile(table)) return false;
    dbf_->setTableName(table);
  }
  AktCislo = n;
  // setReadOnly(false) closes a table that is open read-only, so open() reopens it writable.
  dbf_->setReadOnly(false);
  if (!dbf_->open() || !dbf_->append()) {
    // A failed open or append leaves the table closed.
    dbf_->close();
    return false;
  }
  return true;
}

bool TTopolDBFTable::AddForTopolObject(const QString& blockDirectory, char type, int32_t kind,
                                       int32_t n) {
  return AppendTo(GetDBFNameForTopolObject(blockDirectory, type, kind), n);
}

bool TTopolDBFTable::AddForTopolEntity(TElement* element) {
  auto* topo = dynamic_cast<TTopoLElement*>(element);
  if (topo == nullptr) return false;
  const QString path = topo->GetDBFName();
  // Appending uses FCislo, whereas SetForTopolEntity finds the row by GetOrigNo().
  return !path.isEmpty() && AppendTo(path, topo->FCislo);
}

bool TTopolDBFTable::CreateAndAppend() {
  const QString table = dbf_->tableName();
  if (table.isEmpty()) return false;
  if (!QFileInfo::exists(table)) {
    dbf_->close();
    if (!OKCreateTableFromCreateFile(table)) return false;
  }
  dbf_->setReadOnly(false);
  if (!dbf_->open() || !dbf_->append()) {
    dbf_->close();
    return false;
  }
  return true;
}

bool TTopolDBFTable::OKCreateTableFromCreateFile(const QString& path) {
  dbf_->close();
  if (FCreateFileName.isEmpty() || !QFileInfo::exists(FCreateFileName)) return false;
  const QString table = NormalizeTablePath(path);
  // A cached index for this path would describe the table being replaced.
  indexes_.remove(table);
  // The extension decides, spelled exactly so.
  if (FCreateFileName.endsWith(QStringLiteral(".DBF"), Qt::CaseSensitive)) {
    return VytvorDBDleDBF(FCreateFileName, table);
  }
  return VytvorDBDleCRT(FCreateFileName, table);
}

// ---- transfers -----------------------------------------------------------------------------

void TTopolDBFTable::TransferFieldsFromDBF(TTopolDBFTable* source) {
  if (source == nullptr || source == this) return;
  if (script_) {
    // With a script, only its field-to-field items are copied, and only where both fields exist.
    // Without a script, every target field other than CISLO that the source also has is copied by
    // name.
    for (const TSourTarNames* item : script_->Items()) {
      if (item->IsProperty() || item->IsComment()) continue;
      if (source->FieldExists(item->FSource) && FieldExists(item->FTarget)) {
        SetFieldAsString(item->FTarget, source->GetFieldAsString(item->FSource));
      }
    }
    return;
  }
  for (const DbfField& field : std::vector<DbfField>(dbf_->fields())) {
    if (field.name.compare(kCislo, Qt::CaseInsensitive) == 0) continue;
    if (source->FieldExists(field.name)) {
      SetFieldAsString(field.name, source->GetFieldAsString(field.name));
    }
  }
}

void TTopolDBFTable::TransferFieldsFromProperties(TElement* element) {
  if (element == nullptr || !script_) return;
  for (const TSourTarNames* item : script_->Items()) {
    if (!item->IsProperty() || !FieldExists(item->FTarget)) continue;
    // Each property item copies the element's property value, as text, into its target field.
    SetFieldAsString(item->FTarget, element->GetPropertyStringByName(item->PropertyName()));
  }
}

void TTopolDBFTable::TransferFieldsFromDynamicProperties(TDynamicProperties* properties) {
  if (properties == nullptr) return;
  for (TElement* child : properties->Elements()) {
    auto* value = dynamic_cast<TTypeElement*>(child);
    if (value == nullptr || !value->StoreName()) continue;
    // Field names are taken in upper case; entries whose StoreName() is false are skipped.
    const QString name = value->GetName().toUpper();
    if (!name.isEmpty() && FieldExists(name)) SetFieldAsString(name, value->GetAsString());
  }
}

// ---- class table ---------------------------------------------------------------------------

VELMO_DEFINE_CLASS(TTopolDBFTable, "C_TLDBF", b) {
  using T = TTopolDBFTable;
  // ShortTableName has no setter and Cislo has no getter.
  b.prop("CreateFileName", &T::GetCreateFileName, &T::SetCreateFileName)
      .prop("TransferScript", &T::GetTransferScript, &T::SetTransferScript)
      .prop("ShortTableName", &T::GetShortTableName, nullptr)
      .never()
      .prop("Cislo", nullptr, &T::SetCislo)
      .never();
}

}  // namespace velmo
