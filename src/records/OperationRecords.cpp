/*
 * Keeps the operation records of one stand group in the table "evidence" of a plan database opened
 * read-write. otevri opens the existing file and creates the table when it is missing; the
 * TEvidence it returns then filters every count, list and delete by the context's odd/dil/por/psk
 * through the shared condition kGroup and bindGroup. Pridej turns the index chosen on the entry
 * screen into the operation's vykon/podvykon codes and text, and Smaz parses the typed number
 * before deleting. An error from prepare, bind, step or run is returned as soon as it is met, and
 * the steps after it are not done.
 */
#include "records/OperationRecords.h"

#include <QLocale>

namespace velmo {

using platform::SqlDatabase;
using platform::SqlError;
using platform::SqlResult;
using platform::SqlStatement;

// The position in this list is what TNovyZaznam::Vykon selects, so inserting or reordering entries
// changes which operation a given index means; each entry's text is stored as the record's popis.
const std::vector<TVykon>& SeznamVykonu() {
  static const std::vector<TVykon> kList = {
      {"10", "1", QStringLiteral("10 - Stav holin k 1.1. pro první zalesnění")},
      {"10", "2", QStringLiteral("10 - Stav holin k 1.1. pro opakované zalesnění")},
      {"10", "8", QStringLiteral("10 - Oprava stavu k 1.1. pro první zalesnění")},
      {"10", "9", QStringLiteral("10 - Oprava stavu k 1.1. pro opakované zalesnění")},
      {"10", "11", QStringLiteral("10 - Holina z těžby")},
      {"10", "12", QStringLiteral("10 - Holina z živelných pohrom")},
      {"10", "25", QStringLiteral("10 - Holina z neúspěšného zalesnění")},
      {"11", "1", QStringLiteral("11 - První zalesnění")},
      {"11", "6", QStringLiteral("11 - První podsadba")},
      {"11", "11", QStringLiteral("11 - Opakované zalesnění")},
      {"11", "12", QStringLiteral("11 - Opakovaná podsadba")},
      {"11", "81", QStringLiteral("11 - Přirozená obnova lesa")},
      {"25", "1", QStringLiteral("25 - První prořezávka řezem - s použití mechanizmů")},
      {"25", "2", QStringLiteral("25 - Prořezávka řezem - ručně")},
      {"25", "3", QStringLiteral("25 - První prořezávka s použitím chem. prostředků")},
      {"25", "6", QStringLiteral("25 - Opakovaná přořezávka - bez použití mechanizmů")},
      {"25", "7", QStringLiteral("25 - Opakovaná přořezávka - ručně")},
      {"25", "8", QStringLiteral("25 - Opakovaná prořezávka s použitím chem. prostředků")},
      {"111", "2", QStringLiteral("111 - TV z probírek do 40 let")},
      {"111", "3", QStringLiteral("111 - TV z probírek nad 40 let")},
      {"111", "4", QStringLiteral("111 - Těžba nahodilá - kůrovcová")},
      {"111", "7", QStringLiteral("111 - Těžba nahodilá - exhalační")},
      {"111", "8", QStringLiteral("111 - Těžba nahodilá - živelná")},
      {"111", "9", QStringLiteral("111 - Těžba nahodilá - ostatní")},
      {"111", "12", QStringLiteral("111 - Těžba kalamitní")},
      {"111", "13", QStringLiteral("111 - Těžba obnovní - mýtní úmyslná")},
      {"111", "15", QStringLiteral("111 - Těžba mimořádná")},
      {"111", "16", QStringLiteral("111 - Těžba - rekonstrukce")},
      {"111", "19", QStringLiteral("111 - Těžba - ostatní")},
  };
  return kList;
}

// For example LHC "123", Rok "2020" and codes 1, A, 2, 1 give "LHC 123(2020) - 1/A/2/1", with no
// blank before "(".
QString TEvidenceKontext::Nadpis() const {
  return QStringLiteral("LHC ") + LHC + u'(' + Rok + QStringLiteral(") - ") + ODD + u'/' + DIL +
         u'/' + POR + u'/' + PSK;
}

// Every column except ID is CHAR or text, so values are stored as the typed text. "if not exists"
// lets otevri run this on every open without touching an existing table.
const QString& TEvidence::kCreateTable() {
  static const QString kSql = QStringLiteral(
      "create table if not exists evidence (ID INTEGER PRIMARY KEY ASC,datum CHAR(15),odd "
      "CHAR(10),dil CHAR(10),por CHAR(10),psk CHAR(10),etaz CHAR(10),vykon CHAR(10),podvykon "
      "CHAR(10),druh_vykonu CHAR(20),druh_pohybu CHAR(20),drevina CHAR(20),mzd CHAR(20),plocha "
      "CHAR(20),mnozstvi CHAR(20),poznamka text,popis text)");
  return kSql;
}

SqlResult<TEvidence> TEvidence::otevri(const TEvidenceKontext& context) {
  // The plan database must exist: a mistyped path must not leave an empty
  // database behind.
  SqlResult<SqlDatabase> db = SqlDatabase::open(context.Soubor, SqlDatabase::Mode::ReadWrite);
  if (!db) return db.error();
  // When the table cannot be created, that error is returned and no TEvidence is made.
  if (auto e = db->execute(kCreateTable())) return *e;
  return TEvidence(context, std::move(db.value()));
}

namespace {
// Shared by count, select, insert's binding and delete; its four named parameters must all be
// bound by bindGroup before the statement is stepped or run.
const QString kGroup = QStringLiteral("odd=:odd AND dil=:dil AND por=:por AND psk=:psk");

// Binds the four codes in a fixed order and stops at the first bind that fails, returning its
// error; nullopt means all four are bound.
std::optional<SqlError> bindGroup(SqlStatement& s, const TEvidenceKontext& c) {
  for (const auto& [name, value] : {std::pair{u":odd", &c.ODD}, std::pair{u":dil", &c.DIL},
                                    std::pair{u":por", &c.POR}, std::pair{u":psk", &c.PSK}}) {
    if (auto e = s.bind(QStringView(name), *value)) return e;
  }
  return std::nullopt;
}
}  // namespace

SqlResult<int64_t> TEvidence::PocetZaznamu() const {
  SqlResult<SqlStatement> s =
      db_.prepare(QStringLiteral("SELECT count(*) as pocetRadku from evidence where ") + kGroup);
  if (!s) return s.error();
  if (auto e = bindGroup(*s, context_)) return *e;
  SqlResult<bool> row = s->next();
  if (!row) return row.error();
  // count(*) yields one row; when no row comes back or the column is null, the count is 0.
  return row.value() ? s->integer(u"pocetRadku").value_or(0) : int64_t{0};
}

SqlResult<std::vector<TEvidenceZaznam>> TEvidence::Zaznamy() const {
  SqlResult<SqlStatement> s = db_.prepare(QStringLiteral("SELECT * from evidence where ") + kGroup);
  if (!s) return s.error();
  if (auto e = bindGroup(*s, context_)) return *e;
  std::vector<TEvidenceZaznam> out;
  // Steps until next() answers false; a step error drops the rows already read and returns only
  // the error.
  for (;;) {
    SqlResult<bool> row = s->next();
    if (!row) return row.error();
    if (!row.value()) break;
    TEvidenceZaznam z;
    z.ID = s->integer(u"ID").value_or(0);
    z.datum = s->text(u"datum");
    z.odd = s->text(u"odd");
    z.dil = s->text(u"dil");
    z.por = s->text(u"por");
    z.psk = s->text(u"psk");
    z.etaz = s->text(u"etaz");
    z.vykon = s->text(u"vykon");
    z.podvykon = s->text(u"podvykon");
    z.druh_vykonu = s->text(u"druh_vykonu");
    z.druh_pohybu = s->text(u"druh_pohybu");
    z.drevina = s->text(u"drevina");
    z.mzd = s->text(u"mzd");
    z.plocha = s->text(u"plocha");
    z.mnozstvi = s->text(u"mnozstvi");
    z.poznamka = s->text(u"poznamka");
    z.popis = s->text(u"popis");
    out.push_back(std::move(z));
  }
  return out;
}

SqlResult<std::optional<int64_t>> TEvidence::Pridej(const TNovyZaznam& input, const QDate& day) {
  const std::vector<TVykon>& operations = SeznamVykonu();
  // An index out of range, including -1 for no choice, returns an empty optional before any
  // statement is prepared.
  if (input.Vykon < 0 || input.Vykon >= static_cast<int>(operations.size())) {
    return std::optional<int64_t>();
  }
  const TVykon& op = operations[static_cast<size_t>(input.Vykon)];
  SqlResult<SqlStatement> s = db_.prepare(QStringLiteral(
      "INSERT INTO evidence (datum, odd, dil,por,psk,etaz,vykon,podvykon,druh_vykonu,druh_pohybu,"
      "drevina,mzd,plocha,mnozstvi,poznamka,popis) VALUES (:datum, :odd, :dil,:por,:psk,:etaz,"
      ":vykon,:podvykon,:druh_vykonu,:druh_pohybu,:drevina,:mzd,:plocha,:mnozstvi,:poznamka,"
      ":popis);"));
  if (!s) return s.error();
  // The date text follows the default locale's short format, so the same day can be stored
  // differently under different locales.
  const QString date = QLocale().toString(day, QLocale::ShortFormat);
  const std::pair<const char16_t*, QString> values[] = {
      {u":datum", date},
      {u":etaz", input.Etaz},
      {u":vykon", op.vykon},
      {u":podvykon", op.podvykon},
      {u":druh_vykonu", input.DruhVykonu},
      {u":druh_pohybu", input.DruhPohybu},
      {u":drevina", input.Drevina},
      {u":mzd", input.MZD},
      {u":plocha", input.Plocha},
      {u":mnozstvi", input.Mnozstvi},
      {u":poznamka", input.Poznamka},
      {u":popis", op.text},
  };
  for (const auto& [name, value] : values) {
    if (auto e = s->bind(QStringView(name), value)) return *e;
  }
  // The group codes come from the context, not from the input, so each new record belongs to the
  // stand group in context.
  if (auto e = bindGroup(*s, context_)) return *e;
  if (auto e = s->run()) return *e;
  return std::optional<int64_t>(db_.lastInsertRowId());
}

SqlResult<TEvidence::Smazani> TEvidence::Smaz(const QString& typedId) {
  bool ok = false;
  // Trimming lets " 12 " parse as 12; with base 10, text such as "12a" or "0x1F" fails and deletes
  // nothing.
  const qlonglong id = typedId.trimmed().toLongLong(&ok, 10);
  if (!ok) return Smazani::NeniCislo;
  SqlResult<SqlStatement> s =
      db_.prepare(QStringLiteral("delete from evidence where id=:id AND ") + kGroup);
  if (!s) return s.error();
  if (auto e = s->bind(u":id", static_cast<int64_t>(id))) return *e;
  if (auto e = bindGroup(*s, context_)) return *e;
  if (auto e = s->run()) return *e;
  // changes() counts the rows this delete removed: 0 means the number matched no record of this
  // group.
  return db_.changes() > 0 ? Smazani::Smazano : Smazani::Nenalezeno;
}

}  // namespace velmo
