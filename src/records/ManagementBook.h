#pragma once
// The management book of a forest management plan: the sheet of one stand
// group (its site, storeys and per storey the species with measurements,
// stock, damage and proposed operations) built from the plan's SQLite
// database and the shared code lists, as a model of named cells that any
// screen or report can show; and the browser's lists of units, compartments,
// sub-compartments, stands and groups.
//
// Files: directory + "/LHC_" unit code "_" plan start year ".s3db", the code
// lists directory + "/ciselniky.s3db". Both are opened read-only and every
// value reaches SQLite as a bound parameter. Codes match as the data means
// them: blanks around a code do not count, a code stored as a number matches
// the same number typed as text, and a unit code "123456,1" is unit 123456.
//
// Cell names: "etaz" storey "radek" row "s" column (columns 0..24) for the
// grid, with the leading cells "s0001" (HS), "s001" (VEK), "s01" (ZAKM) of a
// storey's first row; a storey's total row is "etaz" storey "etazCelkem" "s"
// column; the header band of a later storey "etaz" storey "nadpis1radek" row
// ... "nadpis7radek" row, "nadpisHSradek", "nadpisVEKradek",
// "nadpisZAKMradek"; the stand-group total of a group with several storeys
// "psCelkem" "s" column. Storeys count from 1 in query order; rows count
// from 1 over the whole sheet, total rows included.

#include "platform/Sqlite.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

class TObjemoveTabulky;

struct THKBunka {
  QString Nazev;
  QString Text;                 // as shown
  std::optional<double> Cislo;  // the value when the text is a number
  bool Prazdna() const { return Text.isEmpty(); }
};

// Column numbers of the grid.
namespace hk {
inline constexpr int kDrevina = 0;
inline constexpr int kZastoupeni = 1;
inline constexpr int kTloustka = 2;
inline constexpr int kVyska = 3;
inline constexpr int kObjemKmene = 4;
inline constexpr int kBonitaAbs = 5;
inline constexpr int kBonitaRel = 6;
inline constexpr int kFenotyp = 7;
inline constexpr int kPoskozeniDruh = 8;
inline constexpr int kPoskozeniProcento = 9;
inline constexpr int kImise = 10;
inline constexpr int kZasobaHa = 11;
inline constexpr int kSouse = 12;
inline constexpr int kZasobaCelkem = 13;
inline constexpr int kVychovnaNalehavost = 14;
inline constexpr int kVychovnaPlocha = 15;
inline constexpr int kVychovnaObjem = 16;
inline constexpr int kObnovniPlocha = 17;
inline constexpr int kObnovniObjem = 18;
inline constexpr int kProrezavkaNalehavost = 19;
inline constexpr int kProrezavkaPlocha = 20;
inline constexpr int kZalesneniDruh = 21;
inline constexpr int kZalesneniDrevina = 22;
inline constexpr int kZalesneniProcento = 23;
inline constexpr int kZalesneniPlocha = 24;
inline constexpr int kColumns = 25;

// The grid's column headings ("Poškození" and the proposal groups above
// their columns are group captions of the sheet).
const QString& nadpisSloupce(int column);
}  // namespace hk

struct THKRadek {
  enum class Druh {
    Drevina,   // one species of the storey
    Navrh,     // afforestation or felling proposals beyond the species rows
    Prazdny,   // a storey without species or proposals
    Celkem,    // the storey's total
    CelkemPS,  // the stand group's total over several storeys
  };
  Druh Typ = Druh::Drevina;
  int Cislo = 0;  // row number on the sheet
  std::array<THKBunka, hk::kColumns> S;
  // HS, VEK and ZAKM (filled on a storey's first row only).
  THKBunka HS;
  THKBunka VEK;
  THKBunka ZAKM;
};

struct THKEtaz {
  int Cislo = 0;  // 1-based, in query order
  int64_t ID = 0;
  QString ETAZ, ETAZ_PS, HS, VEK, ZAKM, OBMYTI, OBN_DOBA, MZD, PROC_HS;
  // The header band (storeys after the first): nadpis1..7 (storey, area,
  // ownership, model felling %, rotation/regeneration period, soil-improving
  // species %, management set) and the HS, VEK, ZAKM headings.
  std::vector<THKBunka> Hlavicka;
  std::vector<THKRadek> Radky;
  THKRadek Celkem;
};

struct THKPole {
  QString Popis;  // the label as the sheet shows it, e.g. " LHC:"
  QString Text;
};

struct THospodarskaKniha {
  QString LHC, Rok, ODD, DIL, POR, PSK;
  std::vector<THKPole> Hlavicka;
  std::vector<THKEtaz> Etaze;
  std::optional<THKRadek> CelkemPS;  // only for a group with several storeys
  // What the user must be told (Czech texts), in the order met.
  QStringList Zpravy;

  // A header field by its label, blanks and the colon around it ignored
  // ("LHC" finds " LHC:"); empty when absent.
  QString Pole(const QString& label) const;
  // A grid cell by name; nullptr when the sheet has none.
  const THKBunka* Bunka(const QString& name) const;
  // Every named cell of the grid, in sheet order.
  std::vector<const THKBunka*> Bunky() const;
};

// The outcome of building a sheet.
struct THKVysledek {
  enum class TStav {
    Hotovo,      // the sheet is built (it may still carry messages)
    Nenalezeno,  // the stand group could not be found; the message says where
    Chyba,       // the database could not be opened or read
  };
  TStav Stav = TStav::Chyba;
  THospodarskaKniha List;
  QString Chyba;  // the database's message for TStav::Chyba
};

// The management-book sheet of one stand group. volumeTables may be null
// (no mean-stem volumes then).
class THospKniha {
 public:
  THospKniha(QString directory, const TObjemoveTabulky* volumeTables)
      : directory_(std::move(directory)), tables_(volumeTables) {}

  // The database of a unit and plan year in the directory.
  QString SouborDB(const QString& unitCode, const QString& year) const;
  static QString SouborDB(const QString& directory, const QString& unitCode, const QString& year);

  // Builds the sheet of the stand group: compartment, sub-compartment,
  // stand and group as the forest model names them.
  THKVysledek zobrazHK(const QString& unitCode, const QString& year, const QString& odd,
                       const QString& dil, const QString& por, const QString& psk) const;
  // The same from a database file; an empty unitCode takes the unit the
  // database describes. The code lists are read from the file's directory.
  static THKVysledek zobrazHKZeSouboru(const QString& databaseFile, const QString& unitCode,
                                       const QString& year, const QString& odd, const QString& dil,
                                       const QString& por, const QString& psk,
                                       const TObjemoveTabulky* tables);

 private:
  QString directory_;
  const TObjemoveTabulky* tables_;
};

// ---- the browser's lists -------------------------------------------------------

struct THKJednotka {
  QString Kod;      // LHC_KOD up to the first ","
  QString Nazev;    // LHC_NAZ
  QString RokOd;    // plan start year
  QString RokDo;    // plan end year
  QString Soubor;   // the database file it was listed from
  QString Polozka;  // code + " - " + name + " (" + from + "-" + to + ")"
};

struct THKKod {
  QString Kod;  // trimmed
  int64_t ID = 0;
};

// Lists the unit databases of a directory (files "LHC*.s3db", by name):
// one entry per row of their "lhc" tables. Unreadable files are skipped and
// named in problems.
std::vector<THKJednotka> LoadLHC(const QString& directory, QStringList* problems = nullptr);
// The year of a plan date "d.m.yyyy[ time]" (also "yyyy-mm-dd"); the first
// four-digit number otherwise; empty when there is none.
QString RokZData(const QString& date);

platform::SqlResult<std::vector<THKKod>> LoadODD(const platform::SqlDatabase& db);
platform::SqlResult<std::vector<THKKod>> LoadDIL(const platform::SqlDatabase& db,
                                                 int64_t compartmentId);
platform::SqlResult<std::vector<THKKod>> LoadPOR(const platform::SqlDatabase& db,
                                                 int64_t subCompartmentId);
platform::SqlResult<std::vector<THKKod>> LoadPS(const platform::SqlDatabase& db, int64_t standId);

// The ID of a level's row by its code under a parent (compartments have no
// parent: parentId is ignored). nullopt when there is no such row; the
// error when the query fails.
enum class HKUroven { Oddeleni, Dilec, Porost, Skupina };
platform::SqlResult<std::optional<int64_t>> NajdiID(const platform::SqlDatabase& db, HKUroven level,
                                                    const QString& code, int64_t parentId);

// The bark deduction factor of a species code (codes compared without
// surrounding blanks): 0.90909 for conifers, 0.86956 for broadleaves,
// nullopt for a code of neither group.
std::optional<double> FaktorKury(const QString& code);
bool JeListnac(const QString& code);

}  // namespace velmo
