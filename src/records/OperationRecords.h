#pragma once
// Operation records: what a forester did in a stand group (afforestation,
// cleaning, felling), kept as rows of the table "evidence" in the unit's
// plan database. The list of one stand group, adding a record and deleting
// one by its number. Every value is bound; a deletion touches only records
// of the stand group in context.

#include "platform/Sqlite.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

// One entry of the operation list.
struct TVykon {
  QString vykon;
  QString podvykon;
  QString text;
};
// The operations a record can be made for, in the order they are offered.
const std::vector<TVykon>& SeznamVykonu();

// The context both screens keep: database file, unit, plan year and the
// stand group's codes.
struct TEvidenceKontext {
  QString Soubor;
  QString LHC, Rok, ODD, DIL, POR, PSK;
  // "LHC " unit "(" year ") - " odd "/" dil "/" por "/" psk
  QString Nadpis() const;
};

struct TEvidenceZaznam {
  int64_t ID = 0;
  QString datum, odd, dil, por, psk, etaz, vykon, podvykon, druh_vykonu, druh_pohybu, drevina, mzd,
      plocha, mnozstvi, poznamka, popis;
};

// What the user typed on the entry screen.
struct TNovyZaznam {
  int Vykon = -1;  // index into SeznamVykonu(), -1 when none is chosen
  QString Etaz, DruhVykonu, DruhPohybu, Drevina, MZD, Plocha, Mnozstvi, Poznamka;
};

class TEvidence {
 public:
  // The grid shows this many empty rows below the records.
  static constexpr int kVolneRadky = 10;

  // Opens the context's database (which must exist) and creates the table
  // when it is missing.
  static platform::SqlResult<TEvidence> otevri(const TEvidenceKontext& context);

  const TEvidenceKontext& Kontext() const { return context_; }

  platform::SqlResult<int64_t> PocetZaznamu() const;
  // The records of the stand group in context, in table order.
  platform::SqlResult<std::vector<TEvidenceZaznam>> Zaznamy() const;

  // Adds a record dated with the given day (its short date text). Without a
  // chosen operation nothing is stored and the answer is nullopt; otherwise
  // the new record's ID.
  platform::SqlResult<std::optional<int64_t>> Pridej(const TNovyZaznam& input,
                                                     const QDate& day = QDate::currentDate());

  enum class Smazani { Smazano, NeniCislo, Nenalezeno };
  // Deletes the record whose number the user typed, when it belongs to the
  // stand group in context. A text that is not a whole number deletes
  // nothing (NeniCislo); a number of no record of this group, Nenalezeno.
  platform::SqlResult<Smazani> Smaz(const QString& typedId);

  // The statement that creates the table.
  static const QString& kCreateTable();

 private:
  TEvidence(TEvidenceKontext context, platform::SqlDatabase db)
      : context_(std::move(context)), db_(std::move(db)) {}

  TEvidenceKontext context_;
  platform::SqlDatabase db_;
};

}  // namespace velmo
