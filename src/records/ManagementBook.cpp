/*
 * Builds one read-only management sheet for a single stand group from a unit's plan database, and
 * supplies the lists and lookups that let a caller pick that group. SheetBuilder::build runs a
 * fixed order of steps. resolve turns the four codes into IDs, each looked up under the ID of the
 * level above. fillHeader and fillStoreys then read through those IDs. build replaces codes with
 * their descriptions, and nameCells numbers and names every cell once all rows exist. The header
 * fields are gathered in the builder's fields_ list and copied into the sheet at the end. fetch
 * and Rows hold every query result as trimmed text plus a typed value, so numbers can be read from
 * either.
 */
#include "records/ManagementBook.h"

#include "framework/TextUtils.h"
#include "records/VolumeTables.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmo {

using platform::SqlDatabase;
using platform::SqlError;
using platform::SqlResult;
using platform::SqlStatement;
using platform::SqlType;
using platform::SqlValue;

namespace {

// The two multipliers that FaktorKury hands out and that fillProposals applies to felling volumes.
// fillProposals uses kFaktorListnace only for codes JeListnac accepts, and kFaktorJehlicnany for
// every other code, including codes found in neither list.
constexpr double kFaktorJehlicnany = 0.90909;
constexpr double kFaktorListnace = 0.86956;

// Codes that FaktorKury maps to kFaktorJehlicnany. Matching is exact and case-sensitive after the
// caller trims the code.
const char16_t* const kJehlicnany[] = {
    u"BKS", u"BL",  u"BO",  u"BOC", u"BOP", u"BOX", u"DG",  u"JAL", u"JD",  u"JDJ",
    u"JDK", u"JDO", u"JDV", u"JDX", u"JX",  u"KOS", u"LMB", u"MD",  u"MDX", u"SM",
    u"SMC", u"SME", u"SMO", u"SMP", u"SMS", u"SMX", u"SOJ", u"TS",  u"VJ"};
// Codes that FaktorKury maps to kFaktorListnace and that JeListnac accepts. This list is checked
// only after kJehlicnany, so a code in both lists would get kFaktorJehlicnany from FaktorKury.
const char16_t* const kListnace[] = {
    u"AK",  u"BB",  u"BK",  u"BR",  u"BRK", u"BRP", u"CER", u"DB",  u"DBB", u"DBC", u"DBP",
    u"DBS", u"DBX", u"DBZ", u"HB",  u"HR",  u"JB",  u"JIV", u"JL",  u"JLH", u"JLV", u"JR",
    u"JS",  u"JSA", u"JSU", u"JV",  u"JVJ", u"JVX", u"KJ",  u"KL",  u"KR",  u"KS",  u"LMX",
    u"LP",  u"LPS", u"LPV", u"LTX", u"MK",  u"OL",  u"OLS", u"OLZ", u"OR",  u"ORC", u"OS",
    u"PJ",  u"PL",  u"SOL", u"STR", u"TP",  u"TPC", u"TPS", u"TPX", u"TR",  u"VR"};

// Linear scan of the list with exact, case-sensitive comparison; an empty code matches nothing.
bool inList(const QString& code, const char16_t* const* begin, const char16_t* const* end) {
  return std::any_of(begin, end, [&](const char16_t* c) { return code == QStringView(c); });
}

// ---- rows read from a query ---------------------------------------------------

struct Field {
  SqlType type = SqlType::Null;
  // The column as text, as the statement gave it; Rows::text and the fallback in number parse
  // this.
  QString text;
  // The typed value; number and whole prefer an integer or a double held here over the text.
  SqlValue value;
};

// A whole result held in memory. Every inner vector has one Field per entry of columns, in the
// same order.
struct Rows {
  std::vector<QString> columns;
  std::vector<std::vector<Field>> rows;

  // Case-insensitive linear search in which the first equal name wins. It returns -1 for an
  // unknown column, and for every name when the query returned no rows, because columns stay empty
  // then.
  int col(QStringView name) const {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (QStringView(columns[i]).compare(name, Qt::CaseInsensitive) == 0) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  // Null for an unknown column or a row past the end. An empty Rows therefore reads as blank for
  // every field, which fillHeader relies on after replacing a failed lookup with Rows{}.
  const Field* field(size_t row, QStringView name) const {
    const int c = col(name);
    if (c < 0 || row >= rows.size()) return nullptr;
    return &rows[row][static_cast<size_t>(c)];
  }
  // The value as text without blanks around it; empty for NULL.
  QString text(size_t row, QStringView name) const {
    const Field* f = field(row, name);
    return f != nullptr ? f->text.trimmed() : QString();
  }
  // The order is a stored integer, then a finite double, then the trimmed text parsed with '.'
  // and, failing that, ',' as the decimal separator. For example, "12,5" fails the first parse and
  // gives 12.5. A NaN or infinite double gives nullopt without trying the text.
  std::optional<double> number(size_t row, QStringView name) const {
    const Field* f = field(row, name);
    if (f == nullptr) return std::nullopt;
    if (const auto* i = std::get_if<int64_t>(&f->value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&f->value)) {
      return std::isfinite(*d) ? std::optional<double>(*d) : std::nullopt;
    }
    const QString t = f->text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (auto v = parseFloat(t, u'.')) return v;
    return parseFloat(t, u',');
  }
  // Stored integers pass as they are. Anything else must be a number with no fraction and a
  // magnitude of at most 9e15, which keeps it where a double holds every integer exactly. So "3.0"
  // gives 3, while "3.5" and "1e17" give nullopt.
  std::optional<int64_t> whole(size_t row, QStringView name) const {
    const Field* f = field(row, name);
    if (f == nullptr) return std::nullopt;
    if (const auto* i = std::get_if<int64_t>(&f->value)) return *i;
    const std::optional<double> v = number(row, name);
    if (!v || *v != std::trunc(*v) || std::fabs(*v) > 9e15) return std::nullopt;
    return static_cast<int64_t>(*v);
  }
};

using Params = std::vector<std::pair<QString, SqlValue>>;

// Binds the parameters by name in the given order and stops at the first binding error. It then
// steps until next() reports no row, and any step error discards the rows read so far. Column
// names are taken when the first row arrives, so an empty result has neither columns nor rows.
SqlResult<Rows> fetch(const SqlDatabase& db, const QString& sql, const Params& params = {}) {
  SqlResult<SqlStatement> s = db.prepare(sql);
  if (!s) return s.error();
  for (const auto& [name, value] : params) {
    if (auto e = s->bind(name, value)) return *e;
  }
  Rows out;
  for (;;) {
    SqlResult<bool> row = s->next();
    if (!row) return row.error();
    if (!row.value()) break;
    if (out.columns.empty()) {
      for (int i = 0; i < s->columnCount(); ++i) out.columns.push_back(s->columnName(i));
    }
    std::vector<Field> fields;
    fields.reserve(out.columns.size());
    for (int i = 0; i < static_cast<int>(out.columns.size()); ++i) {
      fields.push_back(Field{s->type(i), s->text(i), s->value(i)});
    }
    out.rows.push_back(std::move(fields));
  }
  return out;
}

// ---- matching codes -------------------------------------------------------------

// The condition under which a stored code equals the code bound as :t (its
// text without surrounding blanks) and :n (its value when it is a whole
// number, else NULL). Column names are the program's own, never data.
QString codeMatches(QStringView column) {
  // Worked case: the code " 07 " binds :t = "07" and :n = 7. It then matches a stored "07" by
  // text, a stored integer 7 through %1 = :n, and a stored " 7 " through the digits-only GLOB test
  // and the cast. A stored "7a" fails the GLOB and so never casts to 7. An empty code also matches
  // NULL.
  return QStringLiteral(
             "(TRIM(%1) = :t OR (:t = '' AND %1 IS NULL) OR (:n IS NOT NULL AND (%1 = :n OR "
             "(TRIM(%1) <> '' AND TRIM(%1) NOT GLOB '*[^0-9]*' AND "
             "CAST(TRIM(%1) AS INTEGER) = :n))))")
      .arg(column);
}

// A code of digits only (an optional sign aside) as a number.
std::optional<int64_t> codeNumber(const QString& code) {
  // At most 18 digits keep any match within the range of int64_t, so parseInt64 is given no value
  // that overflows. "-5" matches, while "", "1.0" and " 5" do not. Callers therefore trim first.
  static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,18}$"));
  if (!digits.match(code).hasMatch()) return std::nullopt;
  return parseInt64(code);
}

// :t is always bound. :n is bound as NULL when the trimmed code is not a plain integer, which
// makes every :n branch of codeMatches false. For "12" both parameters are bound, and for "12a"
// only :t takes effect.
void addCodeParams(Params& params, const QString& code) {
  const QString t = code.trimmed();
  params.emplace_back(QStringLiteral(":t"), t);
  if (const auto n = codeNumber(t)) {
    params.emplace_back(QStringLiteral(":n"), *n);
  } else {
    params.emplace_back(QStringLiteral(":n"), std::monostate{});
  }
}

// The unit code of an LHC_KOD: the part before the first ",".
QString unitCodeOf(const QString& stored) {
  // For "123, Name" this gives "123"; without a comma the whole value is trimmed.
  const qsizetype comma = stored.indexOf(u',');
  return (comma >= 0 ? stored.first(comma) : stored).trimmed();
}

// The description of a code in a code list: the first row matching it.
// nullopt when the table or the row is missing.
std::optional<QString> describe(const SqlDatabase& db, QStringView table, QStringView keyColumn,
                                QStringView textColumn, const QString& code) {
  // Table and column names are spliced into the SQL text, so they must be the program's fixed
  // names. A query error and an empty result both give nullopt. A found row whose description is
  // NULL gives an empty string rather than nullopt.
  Params params;
  addCodeParams(params, code);
  SqlResult<Rows> rows = fetch(db,
                               QStringLiteral("SELECT %1 AS popis FROM %2 WHERE %3 LIMIT 1")
                                   .arg(textColumn, table, codeMatches(keyColumn)),
                               params);
  if (!rows || rows->rows.empty()) return std::nullopt;
  return rows->text(0, u"popis");
}

// Parameter placeholders ":p0, :p1, ..." for a list of IDs.
QString placeholders(size_t count, Params& params, const std::vector<int64_t>& ids, size_t offset) {
  // Names restart at :p0 on every call, so each call needs its own Params. Example: count 3 with
  // offset 200 gives ":p0, :p1, :p2", bound to ids[200], ids[201] and ids[202]. The caller keeps
  // offset + count within ids.
  QString list;
  for (size_t i = 0; i < count; ++i) {
    const QString name = QStringLiteral(":p%1").arg(i);
    if (i > 0) list += QStringLiteral(", ");
    list += name;
    params.emplace_back(name, ids[offset + i]);
  }
  return list;
}

// Rows of a table whose parent column is one of the IDs, in the table's own
// order within each parent; a few hundred IDs per query.
SqlResult<Rows> fetchChildren(const SqlDatabase& db, QStringView table, QStringView parentColumn,
                              const std::vector<int64_t>& ids) {
  // With 450 IDs this runs three queries of 200, 200 and 50 IDs, and rows are appended chunk by
  // chunk. No IDs means no query and an empty Rows. Columns come from the first chunk that
  // returned rows, because fetch leaves them empty otherwise. The first failing chunk discards
  // everything.
  Rows all;
  constexpr size_t kChunk = 200;
  for (size_t offset = 0; offset < ids.size(); offset += kChunk) {
    Params params;
    const size_t count = std::min(kChunk, ids.size() - offset);
    const QString list = placeholders(count, params, ids, offset);
    SqlResult<Rows> part = fetch(
        db, QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)").arg(table, parentColumn, list),
        params);
    if (!part) return part.error();
    if (all.columns.empty()) all.columns = std::move(part->columns);
    for (auto& r : part->rows) all.rows.push_back(std::move(r));
  }
  return all;
}

// ---- building the sheet -----------------------------------------------------------

QString cellName(int storey, int row, int column) {
  // Example: storey 2, row 5, column 13 gives "etaz2radek5s13".
  return QStringLiteral("etaz%1radek%2s%3").arg(storey).arg(row).arg(column);
}

// The text is kept exactly as given. The number is parsed with '.' and then ',' as separator, so
// "0,75" gives 0.75, while "" and "abc" leave the cell without a number. Callers that store codes
// clear Cislo after this call.
void setText(THKBunka& cell, const QString& text) {
  cell.Text = text;
  cell.Cislo = std::nullopt;
  if (text.isEmpty()) return;
  if (auto v = parseFloat(text, u'.')) {
    cell.Cislo = v;
  } else if (auto w = parseFloat(text, u',')) {
    cell.Cislo = w;
  }
}

// The text comes from formatFloat, so the cell shows what it holds as a number.
void setNumber(THKBunka& cell, double value) {
  cell.Cislo = value;
  cell.Text = formatFloat(value);
}

// A sum over cells that have a value: empty cells and texts that are not
// numbers add nothing, and a sum of nothing stays empty.
struct Sum {
  // Running total. Adding 0 still sets any, so a sum of zeros is written as 0, unlike a sum of
  // nothing.
  double value = 0;
  bool any = false;
  void add(double v) {
    value += v;
    any = true;
  }
  void add(const std::optional<double>& v) {
    if (v) add(*v);
  }
  void add(const THKBunka& cell) { add(cell.Cislo); }
  // Writes nothing when no value was added, so the cell keeps whatever it already held. With
  // rounded set, the value passes through roundHalfEven before it is written.
  void into(THKBunka& cell, bool rounded = false) const {
    if (any) setNumber(cell, rounded ? roundHalfEven(value) : value);
  }
};

// Per row: the unrounded felling volumes behind the shown cells.
struct FellingRaw {
  // Felling volumes after the factor, kept unrounded so fillTotal can add them and round once.
  // Adding the rounded cells would carry each row's rounding into the total.
  Sum thinningVolume;
  Sum regenerationVolume;
};

bool isCleaningCode(const QString& code) {
  // True only for a non-empty code made of '0' characters, such as "0" or "000". "" and "01" are
  // false.
  if (code.isEmpty()) return false;
  return std::all_of(code.begin(), code.end(), [](QChar c) { return c == u'0'; });
}

QString joined(const QString& a, const QString& b) {
  // Both parts empty gives ""; otherwise the slash is always there, so "120" and "" give "120/".
  if (a.isEmpty() && b.isEmpty()) return {};
  return a + u'/' + b;
}

// Used once per build. resolve fills the four IDs that every later query is scoped by, and fields_
// collects the header until build copies it into the sheet. db_ is a reference, so the database
// must outlive the builder. tables_ may be null, and then no stem volume is computed.
class SheetBuilder {
 public:
  SheetBuilder(const SqlDatabase& db, QString codeListFile, const TObjemoveTabulky* tables)
      : db_(db), codeListFile_(std::move(codeListFile)), tables_(tables) {}

  THKVysledek build(const QString& unitCode, const QString& year, const QString& odd,
                    const QString& dil, const QString& por, const QString& psk);

 private:
  using Stav = THKVysledek::TStav;
  bool resolve(THKVysledek& out, const QString& odd, const QString& dil, const QString& por,
               const QString& psk);
  void fillHeader(THKVysledek& out, const QString& unitCode);
  bool fillStoreys(THKVysledek& out);
  void fillSpeciesRow(THKEtaz& storey, const Rows& species, size_t r, int age);
  void fillProposals(THKEtaz& storey, const Rows& proposals, const std::vector<size_t>& mine,
                     std::vector<FellingRaw>& raw);
  void fillTotal(THKEtaz& storey, const std::vector<FellingRaw>& raw);
  void nameCells(THospodarskaKniha& sheet);
  // Appends without checking for an existing label; labels compare exactly, leading space
  // included.
  void field(const QString& label, const QString& text) { fields_.push_back({label, text}); }
  // Text of the first field with exactly this label, or "" when there is none.
  QString fieldText(const QString& label) const {
    for (const THKPole& f : fields_) {
      if (f.Popis == label) return f.Text;
    }
    return {};
  }
  // Rewrites every field with this label and does nothing when there is none. The storey fields
  // must therefore already exist before fillStoreys sets them.
  void setField(const QString& label, const QString& text) {
    for (THKPole& f : fields_) {
      if (f.Popis == label) f.Text = text;
    }
  }

  const SqlDatabase& db_;
  QString codeListFile_;
  const TObjemoveTabulky* tables_;
  // Zero until resolve sets them. After a failure, the levels already found keep their IDs.
  int64_t oddId_ = 0, dilId_ = 0, porId_ = 0, psId_ = 0;
  // In display order; build copies it into THospodarskaKniha::Hlavicka once all descriptions are
  // set.
  std::vector<THKPole> fields_;
};

bool SheetBuilder::resolve(THKVysledek& out, const QString& odd, const QString& dil,
                           const QString& por, const QString& psk) {
  // One lookup step: the level, its input code, where its ID goes and the message given when it
  // fails.
  struct Level {
    HKUroven level;
    const QString* code;
    int64_t* id;
    const char16_t* missing;
  };
  const Level levels[] = {
      {HKUroven::Oddeleni, &odd, &oddId_, u"Chyba v datech: oddělení nenalezeno."},
      {HKUroven::Dilec, &dil, &dilId_, u"Chyba v datech: dílec nenalezen."},
      {HKUroven::Porost, &por, &porId_, u"Chyba v datech: porost nenalezen."},
      {HKUroven::Skupina, &psk, &psId_, u"Chyba v datech: porostní skupina nenalezena."},
  };
  // The compartment lookup does not use this parent; NajdiID binds it only for the lower levels.
  int64_t parent = 0;
  for (const Level& l : levels) {
    // A compartment is a number; anything else names no compartment.
    if (l.level == HKUroven::Oddeleni && !codeNumber(l.code->trimmed())) {
      out.Stav = Stav::Nenalezeno;
      out.List.Zpravy << QString::fromUtf16(l.missing);
      return false;
    }
    // A database error makes the status Chyba and keeps the driver's message. No matching row
    // makes it Nenalezeno. Both add the level's message and end the walk.
    SqlResult<std::optional<int64_t>> id = NajdiID(db_, l.level, *l.code, parent);
    if (!id) {
      out.Stav = Stav::Chyba;
      out.Chyba = id.error().message;
      out.List.Zpravy << QString::fromUtf16(l.missing);
      return false;
    }
    if (!id.value()) {
      out.Stav = Stav::Nenalezeno;
      out.List.Zpravy << QString::fromUtf16(l.missing);
      return false;
    }
    *l.id = **id;
    // Each level is searched only among the children of the ID just found, so the same group code
    // under another stand is not picked up.
    parent = **id;
  }
  return true;
}

void SheetBuilder::fillHeader(THKVysledek& out, const QString& unitCode) {
  // Any lookup that fails here adds a message but does not stop the header. The affected fields
  // are then left blank.
  QStringList& messages = out.List.Zpravy;
  THospodarskaKniha& sheet = out.List;

  // Notes of the group and the stand (several rows are all shown).
  auto notes = [&](const QString& sql, int64_t id) {
    // Rows with a blank note are skipped and the rest are joined with newlines. A query error
    // gives an empty note without any message.
    QStringList texts;
    SqlResult<Rows> rows = fetch(db_, sql, {{QStringLiteral(":id"), id}});
    if (!rows) return QString();
    for (size_t i = 0; i < rows->rows.size(); ++i) {
      const QString t = rows->text(i, u"pozn");
      if (!t.isEmpty()) texts << t;
    }
    return texts.join(u'\n');
  };
  const QString groupNote =
      notes(QStringLiteral("SELECT Poznamka AS pozn FROM ps_pozn WHERE Vazba = :id"), psId_);
  const QString standNote =
      notes(QStringLiteral("SELECT POZNAMKA AS pozn FROM por_pozn WHERE VAZBA = :id"), porId_);

  // The unit: its code up to the first "," is the unit code.
  QString validity;
  {
    // A blank unit code takes the first lhc row. Otherwise the part of LHC_KOD before its first
    // comma, cast to text and trimmed, must equal unitCodeOf(unitCode). A stored "12, Name"
    // therefore matches the input "12".
    SqlResult<Rows> unit =
        unitCode.trimmed().isEmpty()
            ? fetch(db_, QStringLiteral("SELECT * FROM lhc LIMIT 1"))
            : fetch(db_,
                    QStringLiteral("SELECT * FROM lhc WHERE TRIM(CASE WHEN instr(CAST(LHC_KOD AS "
                                   "TEXT), ',') > 0 THEN substr(CAST(LHC_KOD AS TEXT), 1, "
                                   "instr(CAST(LHC_KOD AS TEXT), ',') - 1) ELSE CAST(LHC_KOD AS "
                                   "TEXT) END) = :code LIMIT 1"),
                    {{QStringLiteral(":code"), unitCodeOf(unitCode)}});
    if (!unit || unit->rows.empty()) {
      messages << QStringLiteral("Chyba v datech: LHC nenalezen.");
    } else {
      validity = unit->text(0, u"LHP_OD") + QStringLiteral(" - ") + unit->text(0, u"LHP_DO");
      // Only when the input unit code was blank is the unit code taken from the database row.
      if (sheet.LHC.isEmpty()) sheet.LHC = unitCodeOf(unit->text(0, u"LHC_KOD"));
    }
  }

  SqlResult<Rows> stand = fetch(db_, QStringLiteral("SELECT * FROM porost WHERE ID = :id"),
                                {{QStringLiteral(":id"), porId_}});
  if (!stand || stand->rows.empty()) {
    messages << QStringLiteral("Chyba v datech: porost nenalezen.");
    // Replaced by an empty Rows so every stand field below reads as "".
    stand = Rows{};
  }
  const Rows& s = stand.value();
  // Both areas in one pass over the groups of the compartment (the stand
  // lies in it): no index on VAZBA is to be assumed.
  SqlResult<Rows> areas =
      fetch(db_,
            QStringLiteral("SELECT ROUND(SUM(PSK_P),2) AS oddeleni, ROUND(SUM(CASE WHEN VAZBA = "
                           ":stand THEN PSK_P END),2) AS porost FROM ps WHERE VAZBA IN (SELECT ID "
                           "FROM porost WHERE VAZBA IN (SELECT ID FROM dilec WHERE VAZBA = :id))"),
            {{QStringLiteral(":id"), oddId_}, {QStringLiteral(":stand"), porId_}});
  // One failed query blanks both area fields, so both messages are given.
  if (!areas) {
    messages << QStringLiteral("Chyba v datech: oddělení nenalezeno.");
    messages << QStringLiteral("Chyba v datech: porost nenalezen.");
  }
  SqlResult<Rows> group = fetch(db_, QStringLiteral("SELECT * FROM ps WHERE ID = :id"),
                                {{QStringLiteral(":id"), psId_}});
  if (!group || group->rows.empty()) {
    messages << QStringLiteral("Chyba v datech: porostní skupina nenalezena.");
    group = Rows{};
  }
  const Rows& g = group.value();
  // Blank on a query error or when there is no row. A SUM over no groups is NULL and so also reads
  // as blank.
  auto sumText = [&](QStringView column) {
    return areas && !areas->rows.empty() ? areas->text(0, column) : QString();
  };

  // These fields come first in the header; build appends the six storey fields after them.
  field(QStringLiteral(" LHC:"), sheet.LHC);
  field(QStringLiteral(" Oddělení:"), sheet.ODD);
  field(QStringLiteral(" Dílec:"), sheet.DIL);
  field(QStringLiteral(" Por.:"), sheet.POR);
  field(QStringLiteral(" PSK:"), sheet.PSK);
  field(QStringLiteral(" Platnost:"), validity);
  field(QStringLiteral(" LO:"), s.text(0, u"LES_OBL"));
  field(QStringLiteral(" Zvl.St.:"), s.text(0, u"ZVL_STATUS"));
  field(QStringLiteral(" Pásmo ohrož.:"), s.text(0, u"PAS_OHR"));
  field(QStringLiteral(" Kategorie:"), s.text(0, u"KATEGORIE"));
  field(QStringLiteral(" LS(LZ):"), s.text(0, u"ORG_UROVEN1"));
  field(QStringLiteral(" Úsek:"), s.text(0, u"ORG_UROVEN2"));
  field(QStringLiteral(" Revír:"), s.text(0, u"ORG_UROVEN3"));
  // Ownership kind and code joined with a slash, for example "A/12"; both blank gives "".
  field(QStringLiteral(" Kód majetku:"), joined(s.text(0, u"MAJ_DRUH"), s.text(0, u"MAJ_KOD")));
  field(QStringLiteral(" Plocha o.:"), sumText(u"oddeleni"));
  field(QStringLiteral(" Plocha p.:"), sumText(u"porost"));
  field(QStringLiteral(" Plocha PS:"), g.text(0, u"PSK_P"));
  field(QStringLiteral(" Les.typ:"), g.text(0, u"LT"));
  field(QStringLiteral(" LVS:"), g.text(0, u"LVS"));
  field(QStringLiteral(" Ter.typ:"), g.text(0, u"TER_TYP"));
  field(QStringLiteral(" Ter.sk.:"), g.text(0, u"Terenni_skupina"));
  field(QStringLiteral(" Název KÚ:"), g.text(0, u"KU_KOD"));
  field(QStringLiteral(" ORP:"), g.text(0, u"LES_URAD"));
  field(QStringLiteral("Popis porostu:"), standNote);
  field(QStringLiteral(" Popis por. skupiny:"), groupNote);
}

void SheetBuilder::fillSpeciesRow(THKEtaz& storey, const Rows& species, size_t r, int age) {
  // The row's cells all come from this one species row; the damage cells are added afterwards by
  // the caller.
  THKRadek row;
  row.Typ = THKRadek::Druh::Drevina;
  const QString code = species.text(r, u"DR_ZKR");
  setText(row.S[hk::kDrevina], code);
  row.S[hk::kDrevina].Cislo = std::nullopt;  // a code, even when it is digits
  setText(row.S[hk::kZastoupeni], species.text(r, u"ZAST"));
  setText(row.S[hk::kTloustka], species.text(r, u"TLOUSTKA"));
  setText(row.S[hk::kVyska], species.text(r, u"VYSKA"));
  setText(row.S[hk::kBonitaAbs], species.text(r, u"BON_A"));
  setText(row.S[hk::kBonitaRel], species.text(r, u"BON_R"));
  setText(row.S[hk::kFenotyp], species.text(r, u"GEN_KLAS"));
  setText(row.S[hk::kImise], species.text(r, u"IMISE"));
  setText(row.S[hk::kSouse], species.text(r, u"PROC_SOUS"));

  // The mean stem from the volume tables; no value at all (rather than 0)
  // when the species has no table or the row lacks a diameter or height.
  const std::optional<double> d = species.number(r, u"TLOUSTKA");
  // Parsed from the same columns shown above, so a diameter written with a comma still counts.
  const std::optional<double> h = species.number(r, u"VYSKA");
  if (tables_ != nullptr && d && h) {
    int status = -1;
    // Only a status of 0 sets the cell. The result is rounded to two decimals, so 0.12345 shows as
    // 0.12.
    const double volume = tables_->VratObjem(code, *d, *h, age, &status);
    if (status == 0) setNumber(row.S[hk::kObjemKmene], std::round(volume * 100.0) / 100.0);
  }

  // Stock with the bark deducted, only for rows not marked as processed
  // and for species of a known group.
  const std::optional<double> factor = FaktorKury(code);
  if (species.text(r, u"STAV_ZPRAC").isEmpty() && factor) {
    if (const auto perHa = species.number(r, u"DR_ZAS_HA")) {
      setNumber(row.S[hk::kZasobaHa], roundHalfEven(*perHa * *factor));
    }
    if (const auto total = species.number(r, u"DR_ZAS_CELK")) {
      setNumber(row.S[hk::kZasobaCelkem], roundHalfEven(*total * *factor));
    }
  }
  storey.Radky.push_back(std::move(row));
}

void SheetBuilder::fillProposals(THKEtaz& storey, const Rows& proposals,
                                 const std::vector<size_t>& mine, std::vector<FellingRaw>& raw) {
  // raw stays the same length as storey.Radky, growing with each added row, so raw[i] always
  // belongs to row i.
  raw.resize(storey.Radky.size());
  auto rowOfSpecies = [&](const QString& code) -> size_t {
    // Exact, case-sensitive match on the species cell text; the first row with that text wins.
    for (size_t i = 0; i < storey.Radky.size(); ++i) {
      if (storey.Radky[i].S[hk::kDrevina].Text == code) return i;
    }
    // A felling proposal for a species the storey does not list gets a row
    // of its own rather than being dropped.
    THKRadek row;
    row.Typ = THKRadek::Druh::Navrh;
    row.S[hk::kDrevina].Text = code;
    storey.Radky.push_back(std::move(row));
    raw.emplace_back();
    return storey.Radky.size() - 1;
  };
  auto fillFirst = [](THKBunka& cell, const QString& text) {
    // Only the first non-empty value is kept; later proposals for the same cell are ignored.
    if (cell.Prazdna()) setText(cell, text);
  };
  auto addArea = [](THKBunka& cell, const std::optional<double>& area, const QString& text) {
    if (!area) {
      if (cell.Prazdna()) setText(cell, text);
      return;
    }
    // Numeric areas accumulate, so 0.5 followed by 0.3 shows 0.8. A cell without a number takes
    // the proposal's text, falling back to the number itself when that text doesn't parse.
    if (cell.Cislo) {
      setNumber(cell, *cell.Cislo + *area);
    } else {
      setText(cell, text);
      if (!cell.Cislo) setNumber(cell, *area);
    }
  };

  std::vector<size_t> afforestation;
  std::vector<size_t> cleaning;
  for (size_t p : mine) {
    const QString code = proposals.text(p, u"N_Zkratka_dreviny");
    // Codes made only of zeros are cleaning proposals whatever their kind is.
    if (isCleaningCode(code)) {
      cleaning.push_back(p);
      continue;
    }
    const std::optional<int64_t> kind = proposals.whole(p, u"N_Druh_vykonu");
    // A proposal without a whole-number kind is skipped. So is any kind other than 1–7, 10 and 11.
    if (!kind) continue;
    if (*kind >= 1 && *kind <= 7) {
      afforestation.push_back(p);
      continue;
    }
    if (*kind != 10 && *kind != 11) continue;
    // The index is taken first and the row looked up afterwards, because rowOfSpecies may append
    // and move the rows, which would leave an earlier reference dangling.
    const size_t r = rowOfSpecies(code);
    THKRadek& row = storey.Radky[r];
    const double factor = JeListnac(code) ? kFaktorListnace : kFaktorJehlicnany;
    const std::optional<double> area = proposals.number(p, u"N_Plocha");
    const std::optional<double> volume = proposals.number(p, u"N_Objem");
    // Kind 11 fills the Vychovna columns and kind 10 the Obnovni columns.
    if (*kind == 11) {
      fillFirst(row.S[hk::kVychovnaNalehavost], proposals.text(p, u"N_Nalehavost"));
      addArea(row.S[hk::kVychovnaPlocha], area, proposals.text(p, u"N_Plocha"));
      // The cell is rewritten from the running unrounded sum after each proposal. A proposal
      // without a volume leaves the cell unchanged, or empty if no volume has come yet.
      if (volume) raw[r].thinningVolume.add(*volume * factor);
      raw[r].thinningVolume.into(row.S[hk::kVychovnaObjem], true);
    } else {
      addArea(row.S[hk::kObnovniPlocha], area, proposals.text(p, u"N_Plocha"));
      if (volume) raw[r].regenerationVolume.add(*volume * factor);
      raw[r].regenerationVolume.into(row.S[hk::kObnovniObjem], true);
    }
  }

  // Afforestation proposals, each once, in turn over the storey's rows;
  // rows are added when there are more proposals than rows.
  size_t next = 0;
  // The i-th afforestation proposal goes to row i. Rows already filled by species or felling are
  // reused, and a Navrh row is appended only when the rows run out.
  for (size_t p : afforestation) {
    if (next >= storey.Radky.size()) {
      THKRadek row;
      row.Typ = THKRadek::Druh::Navrh;
      storey.Radky.push_back(std::move(row));
      raw.emplace_back();
    }
    THKRadek& row = storey.Radky[next++];
    setText(row.S[hk::kZalesneniDruh], proposals.text(p, u"N_Druh_vykonu"));
    setText(row.S[hk::kZalesneniDrevina], proposals.text(p, u"N_Zkratka_dreviny"));
    // The species code is kept as text only, even when it is made of digits.
    row.S[hk::kZalesneniDrevina].Cislo = std::nullopt;
    setText(row.S[hk::kZalesneniProcento], proposals.text(p, u"N_Procento"));
    setText(row.S[hk::kZalesneniPlocha], proposals.text(p, u"N_Plocha"));
  }

  // Guarantees at least one row, so front() here and in fillStoreys always has a row to return.
  if (storey.Radky.empty()) {
    THKRadek row;
    row.Typ = THKRadek::Druh::Prazdny;
    storey.Radky.push_back(std::move(row));
    raw.emplace_back();
  }
  // Cleaning goes to the storey's first row.
  THKRadek& firstRow = storey.Radky.front();
  for (size_t p : cleaning) {
    fillFirst(firstRow.S[hk::kProrezavkaNalehavost], proposals.text(p, u"N_Nalehavost"));
    addArea(firstRow.S[hk::kProrezavkaPlocha], proposals.number(p, u"N_Plocha"),
            proposals.text(p, u"N_Plocha"));
  }
}

void SheetBuilder::fillTotal(THKEtaz& storey, const std::vector<FellingRaw>& raw) {
  // Each Sum adds only cells that hold a number; text cells and empty cells do not count.
  Sum share, perHa, dry, total, thinArea, thinVolume, regenArea, regenVolume, affPercent, affArea;
  for (size_t i = 0; i < storey.Radky.size(); ++i) {
    const THKRadek& row = storey.Radky[i];
    share.add(row.S[hk::kZastoupeni]);
    perHa.add(row.S[hk::kZasobaHa]);
    dry.add(row.S[hk::kSouse]);
    total.add(row.S[hk::kZasobaCelkem]);
    thinArea.add(row.S[hk::kVychovnaPlocha]);
    regenArea.add(row.S[hk::kObnovniPlocha]);
    affPercent.add(row.S[hk::kZalesneniProcento]);
    affArea.add(row.S[hk::kZalesneniPlocha]);
    // The felling volumes are summed from the unrounded raw values rather than from the rounded
    // cells, and then rounded once below.
    if (i < raw.size()) {
      if (raw[i].thinningVolume.any) thinVolume.add(raw[i].thinningVolume.value);
      if (raw[i].regenerationVolume.any) regenVolume.add(raw[i].regenerationVolume.value);
    }
  }
  THKRadek& t = storey.Celkem;
  t.Typ = THKRadek::Druh::Celkem;
  share.into(t.S[hk::kZastoupeni]);
  perHa.into(t.S[hk::kZasobaHa]);
  dry.into(t.S[hk::kSouse]);
  total.into(t.S[hk::kZasobaCelkem]);
  thinArea.into(t.S[hk::kVychovnaPlocha]);
  thinVolume.into(t.S[hk::kVychovnaObjem], true);
  regenArea.into(t.S[hk::kObnovniPlocha]);
  regenVolume.into(t.S[hk::kObnovniObjem], true);
  // The afforestation totals are written only while the total's percent cell is empty.
  if (t.S[hk::kZalesneniProcento].Prazdna()) {
    affPercent.into(t.S[hk::kZalesneniProcento]);
    affArea.into(t.S[hk::kZalesneniPlocha]);
  }
}

bool SheetBuilder::fillStoreys(THKVysledek& out) {
  THospodarskaKniha& sheet = out.List;
  // Records the driver's message and returns false. build still finishes the header and the
  // descriptions, and only then sets the status to Chyba.
  auto dbError = [&](const SqlError& e) {
    out.Stav = Stav::Chyba;
    out.Chyba = e.message;
    return false;
  };
  SqlResult<Rows> storeys = fetch(db_, QStringLiteral("SELECT * FROM etaz WHERE VAZBA = :id"),
                                  {{QStringLiteral(":id"), psId_}});
  if (!storeys) return dbError(storeys.error());
  const Rows& e = storeys.value();
  // No storeys is not an error. Etaze stays empty, and the storey header fields below are never
  // set.
  if (e.rows.empty()) {
    sheet.Zpravy << QStringLiteral("V dané skupině nenalezena žádná etáž.");
    return true;
  }
  std::vector<int64_t> storeyIds;
  // A storey without an integer ID gets 0 here, so its children are matched against 0.
  for (size_t i = 0; i < e.rows.size(); ++i) storeyIds.push_back(e.whole(i, u"ID").value_or(0));

  // Children of all storeys are read in a few batched queries and split per storey in memory
  // below.
  SqlResult<Rows> species = fetchChildren(db_, u"drevina", u"VAZBA", storeyIds);
  if (!species) return dbError(species.error());
  SqlResult<Rows> proposals = fetchChildren(db_, u"navrh", u"Vazba", storeyIds);
  if (!proposals) return dbError(proposals.error());
  std::vector<int64_t> speciesIds;
  for (size_t i = 0; i < species->rows.size(); ++i) {
    if (auto id = species->whole(i, u"ID")) speciesIds.push_back(*id);
  }
  SqlResult<Rows> damage = fetchChildren(db_, u"poskoz", u"Vazba", speciesIds);
  if (!damage) return dbError(damage.error());

  for (size_t i = 0; i < e.rows.size(); ++i) {
    THKEtaz storey;
    // Storeys are numbered from 1 in query order; nameCells builds cell names from this number.
    storey.Cislo = static_cast<int>(i) + 1;
    storey.ID = storeyIds[i];
    storey.ETAZ = e.text(i, u"ETAZ");
    storey.ETAZ_PS = e.text(i, u"ETAZ_PS");
    storey.HS = e.text(i, u"HS");
    storey.VEK = e.text(i, u"VEK");
    storey.ZAKM = e.text(i, u"ZAKM");
    storey.OBMYTI = e.text(i, u"OBMYTI");
    storey.OBN_DOBA = e.text(i, u"OBN_DOBA");
    storey.MZD = e.text(i, u"MZD");
    storey.PROC_HS = e.text(i, u"PROC_HS");
    // A missing or non-integer age becomes 0, and any value is held between 0 and 100000 before it
    // goes to the volume tables.
    const int age =
        static_cast<int>(std::clamp<int64_t>(e.whole(i, u"VEK").value_or(0), 0, 100000));

    for (size_t r = 0; r < species->rows.size(); ++r) {
      // A species whose VAZBA is missing or not a whole number compares unequal to every ID and is
      // skipped.
      if (species->whole(r, u"VAZBA") != storey.ID) continue;
      fillSpeciesRow(storey, species.value(), r, age);
      // The first damage record of the species.
      const std::optional<int64_t> speciesId = species->whole(r, u"ID");
      // A species without an integer ID gets no damage cells. Otherwise the loop stops at the
      // first matching damage record in result order.
      for (size_t k = 0; speciesId && k < damage->rows.size(); ++k) {
        if (damage->whole(k, u"Vazba") != speciesId) continue;
        setText(storey.Radky.back().S[hk::kPoskozeniDruh], damage->text(k, u"Druh_poskozeni"));
        storey.Radky.back().S[hk::kPoskozeniDruh].Cislo = std::nullopt;
        setText(storey.Radky.back().S[hk::kPoskozeniProcento],
                damage->text(k, u"Stupen_poskozeni"));
        break;
      }
    }
    std::vector<size_t> mine;
    for (size_t p = 0; p < proposals->rows.size(); ++p) {
      if (proposals->whole(p, u"Vazba") == storey.ID) mine.push_back(p);
    }
    std::vector<FellingRaw> raw;
    fillProposals(storey, proposals.value(), mine, raw);
    fillTotal(storey, raw);

    // The storey's HS, VEK and ZAKM values go on its first row, which fillProposals guarantees
    // exists.
    THKRadek& lead = storey.Radky.front();
    setText(lead.HS, storey.HS);
    setText(lead.VEK, storey.VEK);
    setText(lead.ZAKM, storey.ZAKM);
    sheet.Etaze.push_back(std::move(storey));
  }

  // The first storey fills the header; later ones their own header band.
  const THKEtaz& first = sheet.Etaze.front();
  // These labels exist because build added them as empty fields before calling this method.
  setField(QStringLiteral(" Etáž:"), first.ETAZ);
  setField(QStringLiteral(" Skut. plocha:"), first.ETAZ_PS);
  setField(QStringLiteral(" % mel. a zpevň. dřevin:"), first.MZD);
  setField(QStringLiteral(" Obm./Obn.doba:"), joined(first.OBMYTI, first.OBN_DOBA));
  setField(QStringLiteral(" Model.těž.%:"), first.PROC_HS);
  setField(QStringLiteral("Hosp. soubor"), first.HS);
  const QString ownership = fieldText(QStringLiteral(" Kód majetku:"));
  for (size_t i = 1; i < sheet.Etaze.size(); ++i) {
    THKEtaz& s = sheet.Etaze[i];
    // Ten cells whose order must match kBand in nameCells, since nameCells names Hlavicka[k] after
    // kBand[k]. The ownership text is the same for every storey.
    const QString band[] = {s.ETAZ,
                            s.ETAZ_PS,
                            ownership,
                            s.PROC_HS,
                            joined(s.OBMYTI, s.OBN_DOBA),
                            s.MZD,
                            s.HS,
                            QStringLiteral("HS"),
                            QStringLiteral("VĚK"),
                            QStringLiteral("ZAKM")};
    for (const QString& text : band) {
      THKBunka cell;
      setText(cell, text);
      s.Hlavicka.push_back(std::move(cell));
    }
  }

  // The stand group's total gets a row of its own when there are several
  // storeys, so each storey keeps its own total.
  if (sheet.Etaze.size() > 1) {
    // The group total adds the storeys' per-hectare and total stock cells; a storey whose total is
    // empty adds nothing.
    Sum perHa, total;
    for (const THKEtaz& s : sheet.Etaze) {
      perHa.add(s.Celkem.S[hk::kZasobaHa]);
      total.add(s.Celkem.S[hk::kZasobaCelkem]);
    }
    THKRadek row;
    row.Typ = THKRadek::Druh::CelkemPS;
    perHa.into(row.S[hk::kZasobaHa]);
    total.into(row.S[hk::kZasobaCelkem]);
    sheet.CelkemPS = std::move(row);
  }
  return true;
}

void SheetBuilder::nameCells(THospodarskaKniha& sheet) {
  // Rows are numbered across the whole sheet. For example, storey 1 with two rows takes rows 1 and
  // 2 and its total takes 3, so storey 2 starts at row 4, and the group total, when present, takes
  // the last number.
  int rowNumber = 0;
  for (THKEtaz& storey : sheet.Etaze) {
    const int firstRow = rowNumber + 1;
    for (THKRadek& row : storey.Radky) {
      row.Cislo = ++rowNumber;
      for (int c = 0; c < hk::kColumns; ++c)
        row.S[static_cast<size_t>(c)].Nazev = cellName(storey.Cislo, row.Cislo, c);
      // The suffixes s0001, s001 and s01 differ from cellName's s0 and s1, so these three names
      // never clash with a column name.
      row.HS.Nazev = QStringLiteral("etaz%1radek%2s0001").arg(storey.Cislo).arg(row.Cislo);
      row.VEK.Nazev = QStringLiteral("etaz%1radek%2s001").arg(storey.Cislo).arg(row.Cislo);
      row.ZAKM.Nazev = QStringLiteral("etaz%1radek%2s01").arg(storey.Cislo).arg(row.Cislo);
    }
    storey.Celkem.Cislo = ++rowNumber;
    for (int c = 0; c < hk::kColumns; ++c) {
      storey.Celkem.S[static_cast<size_t>(c)].Nazev =
          QStringLiteral("etaz%1etazCelkems%2").arg(storey.Cislo).arg(c);
    }
    static const char16_t* const kBand[] = {
        u"nadpis1radek", u"nadpis2radek", u"nadpis3radek",  u"nadpis4radek",   u"nadpis5radek",
        u"nadpis6radek", u"nadpis7radek", u"nadpisHSradek", u"nadpisVEKradek", u"nadpisZAKMradek"};
    // Example: storey 2 whose first row is 4 gives "etaz2nadpis1radek4". The first storey has no
    // band, so its loop does nothing.
    for (size_t k = 0; k < storey.Hlavicka.size() && k < std::size(kBand); ++k) {
      storey.Hlavicka[k].Nazev = QStringLiteral("etaz%1%2%3")
                                     .arg(storey.Cislo)
                                     .arg(QString::fromUtf16(kBand[k]))
                                     .arg(firstRow);
    }
  }
  if (sheet.CelkemPS) {
    sheet.CelkemPS->Cislo = ++rowNumber;
    for (int c = 0; c < hk::kColumns; ++c) {
      sheet.CelkemPS->S[static_cast<size_t>(c)].Nazev = QStringLiteral("psCelkems%1").arg(c);
    }
  }
}

THKVysledek SheetBuilder::build(const QString& unitCode, const QString& year, const QString& odd,
                                const QString& dil, const QString& por, const QString& psk) {
  THKVysledek out;
  THospodarskaKniha& sheet = out.List;
  // The sheet keeps the trimmed inputs; unitCodeOf keeps only the unit code part.
  sheet.LHC = unitCodeOf(unitCode);
  sheet.Rok = year.trimmed();
  sheet.ODD = odd.trimmed();
  sheet.DIL = dil.trimmed();
  sheet.POR = por.trimmed();
  sheet.PSK = psk.trimmed();
  // On failure, resolve has already set the status and message, and the sheet has no header,
  // storeys or cell names.
  if (!resolve(out, odd, dil, por, psk)) return out;

  fillHeader(out, unitCode);
  // Empty storey fields are appended here, after the unit and group fields, so fillStoreys can set
  // them and they keep their place in the header.
  field(QStringLiteral(" Etáž:"), {});
  field(QStringLiteral(" Skut. plocha:"), {});
  field(QStringLiteral(" % mel. a zpevň. dřevin:"), {});
  field(QStringLiteral(" Obm./Obn.doba:"), {});
  field(QStringLiteral(" Model.těž.%:"), {});
  field(QStringLiteral("Hosp. soubor"), {});
  // Set before the storeys are read. A read failure is turned into Chyba at the end, after the
  // header work still done below.
  out.Stav = Stav::Hotovo;
  const bool storeysRead = fillStoreys(out);

  // Codes replaced by their descriptions: organisational units from the
  // unit database, the rest from the code lists. Empty codes have nothing
  // to describe.
  struct Org {
    const char16_t* table;
    const char16_t* label;
    const char16_t* name;
  };
  // Codes looked up in the unit's own database. Each third entry is only the name shown in the
  // message.
  const Org orgs[] = {{u"phs_orgur1", u" LS(LZ):", u"´LS(LZ)´"},
                      {u"phs_orgur2", u" Úsek:", u"´Úsek´"},
                      {u"phs_orgur3", u" Revír:", u"´Revír´"}};
  for (const Org& o : orgs) {
    const QString label = QString::fromUtf16(o.label);
    const QString code = fieldText(label);
    if (code.isEmpty()) continue;
    // A missing table, a missing row and a query error all give the same message and clear the
    // field.
    const std::optional<QString> text = describe(db_, QStringView(o.table), u"KOD", u"POPIS", code);
    if (text) {
      setField(label, *text);
    } else {
      sheet.Zpravy << QStringLiteral(
                          "Chyba v datech: chybí tabulka %1 nebo záznam v ní. Údaj %2 "
                          "se nezobrazí.")
                          .arg(QString::fromUtf16(o.table), QString::fromUtf16(o.name));
      setField(label, {});
    }
  }

  struct CodeList {
    const char16_t* table;
    const char16_t* key;
    const char16_t* text;
    const char16_t* label;
    const char16_t* name;
    bool beforeDash;
  };
  const CodeList lists[] = {
      {u"cis_leob", u"Kod", u"POPIS", u" LO:", u"´LO´", false},
      {u"zvl_stat", u"KOD", u"POPIS", u" Zvl.St.:", u"´Zvl.St.´", false},
      {u"orp", u"Kod", u"Popis", u" ORP:", u"´ORP´", false},
      {u"kategori", u"Kod", u"POPIS", u" Kategorie:", u"´Kategorie´", true},
      {u"ku6", u"KOD", u"POPIS", u" Název KÚ:", u"´Název KÚ´", false},
  };
  // When this database cannot be opened, every non-empty field below gets the message and keeps
  // its code.
  SqlResult<SqlDatabase> codeLists = SqlDatabase::open(codeListFile_, SqlDatabase::Mode::ReadOnly);
  for (const CodeList& l : lists) {
    const QString label = QString::fromUtf16(l.label);
    const QString code = fieldText(label);
    if (code.isEmpty()) continue;
    std::optional<QString> text;
    if (codeLists) {
      text = describe(codeLists.value(), QStringView(l.table), QStringView(l.key),
                      QStringView(l.text), code);
    }
    // For these lists only the part before the first '-' is shown, so "A - long text" becomes "A".
    // A description without a dash stays whole.
    if (text && l.beforeDash) {
      const qsizetype dash = text->indexOf(u'-');
      if (dash >= 0) *text = text->first(dash).trimmed();
    }
    if (text) {
      setField(label, *text);
    } else {
      sheet.Zpravy << QStringLiteral("Chyba v čísleníku: položka %1 neupravena dle číselníku.")
                          .arg(QString::fromUtf16(l.name));
    }
  }
  // Copied only after every setField call, because the sheet's header is not updated after this
  // point.
  sheet.Hlavicka = fields_;
  nameCells(sheet);
  if (!storeysRead) out.Stav = Stav::Chyba;
  return out;
}

}  // namespace

namespace hk {
// Heading of a sheet column by index; any index outside 0..kColumns-1 gives an empty string. The
// strings are static, so the returned reference stays valid.
const QString& nadpisSloupce(int column) {
  static const QString kHeadings[kColumns] = {
      QStringLiteral("Dřevina"),
      QStringLiteral("Zastoupení [%]"),
      QStringLiteral("Výč. tloušťka [cm]"),
      QStringLiteral("Výška [m]"),
      QStringLiteral("Obj.stř.kmene [m3 bk]"),
      QStringLiteral("Bonita abs."),
      QStringLiteral("Bonita rel."),
      QStringLiteral("Fenot. třída"),
      QStringLiteral("Druh"),
      QStringLiteral("%"),
      QStringLiteral("Imise"),
      QStringLiteral("Na 1 Ha"),
      QStringLiteral("Souše"),
      QStringLiteral("Celkem"),
      QStringLiteral("Naléh."),
      QStringLiteral("Plocha Ha"),
      QStringLiteral("Objem m3"),
      QStringLiteral("Plocha Ha"),
      QStringLiteral("Objem m3"),
      QStringLiteral("Naléh."),
      QStringLiteral("Plocha Ha"),
      QStringLiteral("Druh"),
      QStringLiteral("Dřevina"),
      QStringLiteral("Zast. %"),
      QStringLiteral("Plocha Ha"),
  };
  static const QString kNone;
  return column >= 0 && column < kColumns ? kHeadings[column] : kNone;
}
}  // namespace hk

// ---- the sheet model --------------------------------------------------------------

QString THospodarskaKniha::Pole(const QString& label) const {
  // The leading space and a trailing colon are ignored, so "LHC", "LHC:" and " LHC :" all match
  // the field " LHC:". The first match wins, and there is no partial matching.
  auto bare = [](QString s) {
    s = s.trimmed();
    if (s.endsWith(u':')) s.chop(1);
    return s.trimmed();
  };
  const QString wanted = bare(label);
  for (const THKPole& f : Hlavicka) {
    if (bare(f.Popis) == wanted) return f.Text;
  }
  return {};
}

// Order: each storey's band, then its rows (HS, VEK and ZAKM when named, followed by the columns),
// then its total; the group total comes last. The pointers point into the sheet and hold only
// while the sheet is unchanged.
std::vector<const THKBunka*> THospodarskaKniha::Bunky() const {
  std::vector<const THKBunka*> out;
  auto addRow = [&](const THKRadek& row) {
    for (const THKBunka& c : {std::cref(row.HS), std::cref(row.VEK), std::cref(row.ZAKM)}) {
      if (!c.Nazev.isEmpty()) out.push_back(&c);
    }
    for (const THKBunka& c : row.S) out.push_back(&c);
  };
  for (const THKEtaz& storey : Etaze) {
    for (const THKBunka& c : storey.Hlavicka) out.push_back(&c);
    for (const THKRadek& row : storey.Radky) addRow(row);
    for (const THKBunka& c : storey.Celkem.S) out.push_back(&c);
  }
  if (CelkemPS) {
    for (const THKBunka& c : CelkemPS->S) out.push_back(&c);
  }
  return out;
}

const THKBunka* THospodarskaKniha::Bunka(const QString& name) const {
  // Rebuilds the full list on every call and returns the first cell with exactly this name, or
  // null.
  for (const THKBunka* c : Bunky()) {
    if (c->Nazev == name) return c;
  }
  return nullptr;
}

// ---- entry points -------------------------------------------------------------------

QString THospKniha::SouborDB(const QString& directory, const QString& unitCode,
                             const QString& year) {
  // Example: directory "/data", unit " 12 " and year "30" give "/data/LHC_12_30.s3db". The unit
  // code is only trimmed here and is not cut at a comma.
  return directory + QStringLiteral("/LHC_") + unitCode.trimmed() + u'_' + year.trimmed() +
         QStringLiteral(".s3db");
}

QString THospKniha::SouborDB(const QString& unitCode, const QString& year) const {
  return SouborDB(directory_, unitCode, year);
}

THKVysledek THospKniha::zobrazHK(const QString& unitCode, const QString& year, const QString& odd,
                                 const QString& dil, const QString& por, const QString& psk) const {
  const QString file = SouborDB(unitCode, year);
  // A missing file gives Chyba with the file path in Chyba, plus a message naming the unit and
  // year.
  if (!QFileInfo::exists(file)) {
    THKVysledek out;
    out.Stav = THKVysledek::TStav::Chyba;
    out.Chyba = file;
    out.List.Zpravy << QStringLiteral("DB údaje pro LHC %1 a rok %2 nejsou k dispozici.")
                           .arg(unitCode.trimmed(), year.trimmed());
    return out;
  }
  return zobrazHKZeSouboru(file, unitCode, year, odd, dil, por, psk, tables_);
}

THKVysledek THospKniha::zobrazHKZeSouboru(const QString& databaseFile, const QString& unitCode,
                                          const QString& year, const QString& odd,
                                          const QString& dil, const QString& por,
                                          const QString& psk, const TObjemoveTabulky* tables) {
  // An open failure gives Chyba with the driver's message and adds no sheet message.
  SqlResult<SqlDatabase> db = SqlDatabase::open(databaseFile, SqlDatabase::Mode::ReadOnly);
  if (!db) {
    THKVysledek out;
    out.Stav = THKVysledek::TStav::Chyba;
    out.Chyba = db.error().message;
    return out;
  }
  // The code lists are looked for next to the unit database. build reports their absence per field
  // rather than failing.
  const QString codeLists =
      QFileInfo(databaseFile).dir().filePath(QStringLiteral("ciselniky.s3db"));
  // The builder keeps a reference to db, which lives until this function returns.
  SheetBuilder builder(db.value(), codeLists, tables);
  return builder.build(unitCode, year, odd, dil, por, psk);
}

// ---- browser lists --------------------------------------------------------------------

QString RokZData(const QString& date) {
  // The third dot-separated part, up to its first space, is taken as the year. Failing that, the
  // first standalone run of exactly four digits is used, so "abc 12345" gives "".
  const QStringList parts = date.trimmed().split(u'.');
  if (parts.size() >= 3) {
    QString year = parts[2].trimmed().section(u' ', 0, 0);
    if (!year.isEmpty()) return year;
  }
  static const QRegularExpression fourDigits(QStringLiteral("(?<![0-9])[0-9]{4}(?![0-9])"));
  const QRegularExpressionMatch m = fourDigits.match(date);
  return m.hasMatch() ? m.captured(0) : QString();
}

std::vector<THKJednotka> LoadLHC(const QString& directory, QStringList* problems) {
  std::vector<THKJednotka> units;
  const QDir dir(directory);
  // An empty or missing directory gives no units and no problem.
  if (directory.isEmpty() || !dir.exists()) return units;
  // Files whose names start with LHC, sorted by name. Of these, only the suffix "s3db" in any case
  // is read.
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("LHC*")}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo& info : files) {
    if (info.suffix().compare(u"s3db", Qt::CaseInsensitive) != 0) continue;
    SqlResult<SqlDatabase> db = SqlDatabase::open(info.filePath(), SqlDatabase::Mode::ReadOnly);
    SqlResult<Rows> rows =
        db ? fetch(db.value(), QStringLiteral("SELECT * FROM lhc")) : SqlResult<Rows>(db.error());
    // A file that cannot be opened or queried is skipped, and its message is recorded when
    // problems is given.
    if (!rows) {
      if (problems != nullptr) *problems << rows.error().message;
      continue;
    }
    // Every lhc row becomes an entry, so one file can list several units.
    for (size_t i = 0; i < rows->rows.size(); ++i) {
      THKJednotka unit;
      unit.Kod = unitCodeOf(rows->text(i, u"LHC_KOD"));
      unit.Nazev = rows->text(i, u"LHC_NAZ");
      unit.RokOd = RokZData(rows->text(i, u"LHP_OD"));
      unit.RokDo = RokZData(rows->text(i, u"LHP_DO"));
      unit.Soubor = info.filePath();
      // Shown as "Code - Name (from-to)", using the years RokZData found.
      unit.Polozka = unit.Kod + QStringLiteral(" - ") + unit.Nazev + QStringLiteral(" (") +
                     unit.RokOd + u'-' + unit.RokDo + u')';
      units.push_back(std::move(unit));
    }
  }
  return units;
}

namespace {
SqlResult<std::vector<THKKod>> codes(const SqlDatabase& db, const QString& sql,
                                     const Params& params, QStringView codeColumn) {
  SqlResult<Rows> rows = fetch(db, sql, params);
  if (!rows) return rows.error();
  std::vector<THKKod> out;
  for (size_t i = 0; i < rows->rows.size(); ++i) {
    const std::optional<int64_t> id = rows->whole(i, u"ID");
    // Rows without a whole-number ID are left out; the code is the trimmed text.
    if (!id) continue;
    out.push_back({rows->text(i, codeColumn), *id});
  }
  return out;
}
}  // namespace

SqlResult<std::vector<THKKod>> LoadODD(const SqlDatabase& db) {
  // Every compartment, in the order the database returns them.
  return codes(db, QStringLiteral("SELECT ODD, ID FROM oddeleni"), {}, u"ODD");
}

// Sub-compartments of one compartment; LoadPOR and LoadPS likewise take the ID of the level above.
SqlResult<std::vector<THKKod>> LoadDIL(const SqlDatabase& db, int64_t compartmentId) {
  return codes(db, QStringLiteral("SELECT DIL, ID FROM dilec WHERE VAZBA = :id"),
               {{QStringLiteral(":id"), compartmentId}}, u"DIL");
}

SqlResult<std::vector<THKKod>> LoadPOR(const SqlDatabase& db, int64_t subCompartmentId) {
  return codes(db, QStringLiteral("SELECT POR, ID FROM porost WHERE VAZBA = :id"),
               {{QStringLiteral(":id"), subCompartmentId}}, u"POR");
}

SqlResult<std::vector<THKKod>> LoadPS(const SqlDatabase& db, int64_t standId) {
  return codes(db, QStringLiteral("SELECT PSK, ID FROM ps WHERE VAZBA = :id"),
               {{QStringLiteral(":id"), standId}}, u"PSK");
}

SqlResult<std::optional<int64_t>> NajdiID(const SqlDatabase& db, HKUroven level,
                                          const QString& code, int64_t parentId) {
  QString sql;
  switch (level) {
    case HKUroven::Oddeleni:
      // The compartment is matched on its code alone, with no parent condition.
      sql = QStringLiteral("SELECT ID FROM oddeleni WHERE %1").arg(codeMatches(u"ODD"));
      break;
    case HKUroven::Dilec:
      sql = QStringLiteral("SELECT ID FROM dilec WHERE VAZBA = :parent AND %1")
                .arg(codeMatches(u"DIL"));
      break;
    case HKUroven::Porost:
      sql = QStringLiteral("SELECT ID FROM porost WHERE VAZBA = :parent AND %1")
                .arg(codeMatches(u"POR"));
      break;
    case HKUroven::Skupina:
      sql =
          QStringLiteral("SELECT ID FROM ps WHERE VAZBA = :parent AND %1").arg(codeMatches(u"PSK"));
      break;
  }
  Params params;
  addCodeParams(params, code);
  // Only the lower levels have a :parent placeholder, so it is bound only for them.
  if (level != HKUroven::Oddeleni) params.emplace_back(QStringLiteral(":parent"), parentId);
  SqlResult<Rows> rows = fetch(db, sql, params);
  if (!rows) return rows.error();
  for (size_t i = 0; i < rows->rows.size(); ++i) {
    // When several rows match, the first with an integer ID wins. When none match, the result is
    // an empty optional rather than an error.
    if (auto id = rows->whole(i, u"ID")) return std::optional<int64_t>(*id);
  }
  return std::optional<int64_t>();
}

std::optional<double> FaktorKury(const QString& code) {
  // kJehlicnany is checked first. A code in neither list gives nullopt, which fillSpeciesRow takes
  // to mean no stock cells.
  const QString c = code.trimmed();
  if (inList(c, std::begin(kJehlicnany), std::end(kJehlicnany))) return kFaktorJehlicnany;
  if (inList(c, std::begin(kListnace), std::end(kListnace))) return kFaktorListnace;
  return std::nullopt;
}

bool JeListnac(const QString& code) {
  // True only for codes in kListnace after trimming; unknown codes give false.
  return inList(code.trimmed(), std::begin(kListnace), std::end(kListnace));
}

}  // namespace velmo
