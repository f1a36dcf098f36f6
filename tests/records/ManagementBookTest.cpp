// The management-book sheet over a small plan database holding the awkward
// data of real ones: NULLs, codes padded with blanks, codes stored as text
// and as numbers, a unit code with a suffix, rows missing from the code
// lists. Expected cells are worked out here from the fixture's numbers.

#include "records/ManagementBook.h"
#include "records/VolumeTables.h"

#include "platform/Sqlite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <map>

namespace velmo::test {
namespace {

using platform::SqlDatabase;

// The plan database fixture. Compartment 7 holds groups 1, 2 and "ID" (2.5 + 1.25 + 0.4 = 4.15 ha
// under stand 20) and group 1 under stand 21 (3.333 ha). Compartment " 12" holds group 34, which
// has no storey. Storey rows 40 and 41 belong to group 1, row 42 to group 2 and row 43 to group
// "ID". ORG_UROVEN3 "999" has no match in phs_orgur3, and " 11" is stored against "11 ".
const char* const kUnitDatabase = R"(
CREATE TABLE lhc (ID INTEGER PRIMARY KEY, LHC_KOD, LHC_NAZ, LHP_OD, LHP_DO);
INSERT INTO lhc VALUES (1, '123456,1', 'Testovací LHC', '01.01.2020 0:00:00', '31.12.2029');
CREATE TABLE oddeleni (ID INTEGER PRIMARY KEY, ODD);
INSERT INTO oddeleni VALUES (1, 7), (2, ' 12');
CREATE TABLE dilec (ID INTEGER PRIMARY KEY, DIL TEXT, VAZBA INTEGER);
INSERT INTO dilec VALUES (10, 'a ', 1), (11, 'b', 1), (12, 'a', 2);
CREATE TABLE porost (ID INTEGER PRIMARY KEY, POR, VAZBA INTEGER, LES_OBL, ZVL_STATUS, PAS_OHR,
  KATEGORIE, ORG_UROVEN1, ORG_UROVEN2, ORG_UROVEN3, MAJ_KOD, MAJ_DRUH);
INSERT INTO porost VALUES
  (20, 1, 10, '16', 0, 'D', '10', '1', ' 11', '999', '123', '1'),
  (21, '2', 11, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (22, '1', 12, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE ps (ID INTEGER PRIMARY KEY, PSK, VAZBA INTEGER, PSK_P, LT, LVS, TER_TYP,
  Terenni_skupina, KU_KOD, LES_URAD);
INSERT INTO ps VALUES
  (30, '1', 20, 2.5, '5K1', '5', '1', NULL, 723452, '6107'),
  (31, '2', 20, 1.25, NULL, NULL, NULL, NULL, NULL, NULL),
  (32, 'ID', 20, 0.4, NULL, NULL, NULL, NULL, NULL, NULL),
  (33, '1', 21, 3.333, NULL, NULL, NULL, NULL, NULL, NULL),
  (34, '1', 22, 1.0, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE etaz (ID INTEGER PRIMARY KEY, VAZBA INTEGER, ETAZ, ETAZ_PS, HS, VEK, ZAKM, OBMYTI,
  OBN_DOBA, MZD, PROC_HS);
INSERT INTO etaz VALUES
  (40, 30, '1', 2.0, '45', 85, 9, 110, 30, 25, 100),
  (41, 30, '2', 0.5, '45', '20', 7, 110, NULL, NULL, NULL),
  (42, 31, '1', 1.25, '43', 3, 5, 110, 30, NULL, NULL),
  (43, 32, '1', 0.4, '41', 50, 10, 100, 20, NULL, NULL);
CREATE TABLE drevina (ID INTEGER PRIMARY KEY, VAZBA INTEGER, DR_ZKR, ZAST, TLOUSTKA, VYSKA,
  BON_A, BON_R, GEN_KLAS, IMISE, PROC_SOUS, STAV_ZPRAC, DR_ZAS_HA, DR_ZAS_CELK);
INSERT INTO drevina VALUES
  (50, 40, 'SM', 60, 22, 11, 28, 2, 'B', NULL, 1, NULL, 230, 460),
  (51, 40, 'BK ', '30', '26', '13', 26, 3, 'A', '1', NULL, '', 230, 115),
  (52, 40, 'XYZ', 10, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, 50, 100),
  (53, 41, 'JD', 100, 8, 6, 30, 1, 'C', NULL, NULL, NULL, 20, 10),
  (54, 41, 'BO', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'Z', 40, 20),
  (55, 43, 'SM', 100, 20, 12, 30, 1, NULL, NULL, NULL, NULL, 100, 40);
CREATE TABLE poskoz (ID INTEGER PRIMARY KEY, Vazba INTEGER, Druh_poskozeni, Stupen_poskozeni);
INSERT INTO poskoz VALUES (1, 50, 'L', 20), (2, 50, 'O', 10), (3, 52, 'H', 5);
CREATE TABLE navrh (ID INTEGER PRIMARY KEY, Vazba INTEGER, N_Zkratka_dreviny, N_Druh_vykonu,
  N_Plocha, N_Objem, N_Nalehavost, N_Procento);
INSERT INTO navrh VALUES
  (1, 40, '000', 21, 0.5, NULL, 2, NULL),
  (2, 40, 'SM', 11, 1.2, 40, 1, NULL),
  (3, 40, 'BK', '10', 0.6, 30, NULL, NULL),
  (4, 40, 'XYZ', 11, 0.2, 10, 3, NULL),
  (5, 40, 'BK', 1, 0.3, NULL, NULL, 50),
  (6, 40, 'BK', 3, 0.1, NULL, NULL, 20),
  (7, 40, 'SM ', 1, 0.2, NULL, NULL, 30);
CREATE TABLE ps_pozn (ID INTEGER PRIMARY KEY, Vazba INTEGER, Poznamka);
INSERT INTO ps_pozn VALUES (1, 30, NULL);
CREATE TABLE por_pozn (ID INTEGER PRIMARY KEY, VAZBA INTEGER, POZNAMKA);
INSERT INTO por_pozn VALUES (1, 20, 'Poznámka k porostu'), (2, 20, NULL);
CREATE TABLE phs_orgur1 (KOD, POPIS);
INSERT INTO phs_orgur1 VALUES (1, 'LS Polná');
CREATE TABLE phs_orgur2 (KOD, POPIS);
INSERT INTO phs_orgur2 VALUES ('11 ', 'Úsek Jamné');
CREATE TABLE phs_orgur3 (KOD, POPIS);
INSERT INTO phs_orgur3 VALUES ('111', 'Revír Hybrálec');
)";

// The code lists store keys in both forms: zvl_stat keeps '0' as text while the unit stores the
// number 0, and kategori keeps the number 10 while the unit stores '10'. orp only has 6103, so the
// unit's '6107' finds no row.
const char* const kCodeLists = R"(
CREATE TABLE cis_leob (Kod, POPIS);
INSERT INTO cis_leob VALUES ('16', 'Českomoravská vrchovina');
CREATE TABLE zvl_stat (KOD TEXT, POPIS);
INSERT INTO zvl_stat VALUES ('0', 'bez zvláštního statutu');
CREATE TABLE kategori (Kod, POPIS);
INSERT INTO kategori VALUES (10, 'Hospodářský - les hospodářský');
CREATE TABLE ku6 (KOD, POPIS);
INSERT INTO ku6 VALUES ('723452', 'Polná');
CREATE TABLE orp (Kod, Popis);
INSERT INTO orp VALUES (6103, 'Havlíčkův Brod');
)";

// Volume tables of the fixture: SM and BK share table T, JD (young) uses
// JD_41.
const std::map<QString, QString> kTables = {
    {QStringLiteral("ULT_Dreviny.txt"), QStringLiteral("SM=T\nBK=T\nJD=JD\n")},
    {QStringLiteral("HT_VV.txt"), QStringLiteral("x\t10\t12\t14\t16\nT\nJD_41\n")},
    {QStringLiteral("HT_T.txt"), QStringLiteral("D\\H\t10\t12\t14\t16\n"
                                                "20\t\t14\t18\t\n"
                                                "24\t15\t20\t25\t30\n"
                                                "28\t\t28\t34\t40\n")},
    {QStringLiteral("HT_JD_41.txt"), QStringLiteral("D\\H\t5\t10\n6\t1\t3\n10\t4\t9\n")},
};

// Turns a volume-table cell, given in hundredths of a cubic metre for diameter D and height H,
// into volume per unit of D² × H. Example: q(14, 20, 12) = 0.14 / 12 / 400 × 10000 ≈ 0.2917.
// stem() multiplies by d² × h / 10000 again, so a mean taken over neighbouring cells is a mean of
// these factors and not of raw volumes.
double q(double hundredths, double D, double H) {
  return hundredths / 100.0 / H / D / D * 10000.0;
}
// The sheet shows the mean stem rounded to two decimals.
QString stem(double qValue, double d, double h) {
  const double v = qValue * d * d * h / 10000.0;
  return QString::number(std::round(v * 100.0) / 100.0, 'g', 15);
}

// Each test gets a fresh temporary directory with both databases built from the scripts. The
// volume tables are loaded through a lookup that serves the kTables strings by file name.
class ManagementBook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The unit database is named by unit code 123456 and year 2020, which is how sheet() finds it.
    for (const auto& [file, script] :
         {std::pair{QStringLiteral("LHC_123456_2020.s3db"), kUnitDatabase},
          std::pair{QStringLiteral("ciselniky.s3db"), kCodeLists}}) {
      auto db =
          SqlDatabase::open(QDir(dir_.path()).filePath(file), SqlDatabase::Mode::ReadWriteCreate);
      // The assertion prints the database's own message when the file cannot be opened or created.
      ASSERT_TRUE(db.ok()) << db.error().message.toStdString();
      // One transaction: no disk flush per statement.
      auto error = db->executeScript(QStringLiteral("BEGIN;") + QString::fromUtf8(script) +
                                     QStringLiteral("COMMIT;"));
      ASSERT_FALSE(error) << error->message.toStdString();
    }
    // Names absent from kTables return nullopt, which the loader sees as a missing file.
    tables_.nactiTabulky([](const QString& name) -> std::optional<QString> {
      auto it = kTables.find(name);
      return it == kTables.end() ? std::nullopt : std::optional<QString>(it->second);
    });
  }

  // A new book is built over the directory for every call, and the year is always 2020. Only the
  // unit code can be changed, and it defaults to the fixture's 123456.
  THKVysledek sheet(const QString& odd, const QString& dil, const QString& por, const QString& psk,
                    const QString& unit = QStringLiteral("123456")) const {
    return THospKniha(dir_.path(), &tables_)
        .zobrazHK(unit, QStringLiteral("2020"), odd, dil, por, psk);
  }
  QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  QTemporaryDir dir_;
  TObjemoveTabulky tables_;
};

// Group 7/a/1/1 has two storeys. In storey 1 the species rows are SM, BK and the unknown XYZ. In
// storey 2 they are JD and the processed BO.
TEST_F(ManagementBook, TwoStoreysSeveralSpeciesCellByCell) {
  const THKVysledek r =
      sheet(QStringLiteral("7"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"));
  ASSERT_EQ(r.Stav, THKVysledek::TStav::Hotovo) << r.Chyba.toStdString();
  const THospodarskaKniha& s = r.List;

  // Every non-empty cell of the grid; any other cell must be empty.
  const double c1 = 0.90909;  // conifers
  const double c2 = 0.86956;  // broadleaves
  // Spruce, d 22 and h 11, lies midway in both directions between the HT_T cells at 20/24 and
  // 10/12. The corner at 20/10 is empty and takes its neighbour at 20/12, which is why q(14, 20,
  // 12) appears twice. Beech, d 26 and h 13, averages the four filled cells at 24/28 and 12/14.
  // Storey totals add the rounded row values: 209 + 200 = 409, 418 + 100 = 518, 50 + 20 + 30 =
  // 100, and 0.3 + 0.1 + 0.2 = 0.6.
  const std::map<QString, QString> expected = {
      // Storey 1, row 1: spruce; the storey's HS, age and stocking lead.
      {"etaz1radek1s0001", "45"},
      {"etaz1radek1s001", "85"},
      {"etaz1radek1s01", "9"},
      {"etaz1radek1s0", "SM"},
      {"etaz1radek1s1", "60"},
      {"etaz1radek1s2", "22"},
      {"etaz1radek1s3", "11"},
      {"etaz1radek1s4",
       stem((q(14, 20, 12) + q(14, 20, 12) + q(15, 24, 10) + q(20, 24, 12)) / 4, 22, 11)},
      {"etaz1radek1s5", "28"},
      {"etaz1radek1s6", "2"},
      {"etaz1radek1s7", "B"},
      {"etaz1radek1s8", "L"},  // the first damage record only
      {"etaz1radek1s9", "20"},
      {"etaz1radek1s11", "209"},  // 230 × 0.90909 = 209.09
      {"etaz1radek1s12", "1"},
      {"etaz1radek1s13", "418"},  // 460 × 0.90909 = 418.18
      {"etaz1radek1s14", "1"},
      {"etaz1radek1s15", "1.2"},
      {"etaz1radek1s16", "36"},  // 40 × 0.90909 = 36.36
      {"etaz1radek1s19", "2"},   // cleaning, on the storey's first row
      {"etaz1radek1s20", "0.5"},
      // Afforestation: each proposal once, in turn over the rows.
      {"etaz1radek1s21", "1"},
      {"etaz1radek1s22", "BK"},
      {"etaz1radek1s23", "50"},
      {"etaz1radek1s24", "0.3"},
      // Row 2: beech, code padded, numbers stored as text.
      {"etaz1radek2s0", "BK"},
      {"etaz1radek2s1", "30"},
      {"etaz1radek2s2", "26"},
      {"etaz1radek2s3", "13"},
      {"etaz1radek2s4",
       stem((q(20, 24, 12) + q(25, 24, 14) + q(28, 28, 12) + q(34, 28, 14)) / 4, 26, 13)},
      {"etaz1radek2s5", "26"},
      {"etaz1radek2s6", "3"},
      {"etaz1radek2s7", "A"},
      {"etaz1radek2s10", "1"},
      {"etaz1radek2s11", "200"},  // 230 × 0.86956 = 199.998
      {"etaz1radek2s13", "100"},  // 115 × 0.86956 = 99.9994
      {"etaz1radek2s17", "0.6"},
      {"etaz1radek2s18", "26"},  // 30 × 0.86956 = 26.09
      {"etaz1radek2s21", "3"},
      {"etaz1radek2s22", "BK"},
      {"etaz1radek2s23", "20"},
      {"etaz1radek2s24", "0.1"},
      // Row 3: a code of neither group: no stock, no volume; its thinning
      // is converted with the conifer factor.
      {"etaz1radek3s0", "XYZ"},
      {"etaz1radek3s1", "10"},
      {"etaz1radek3s8", "H"},
      {"etaz1radek3s9", "5"},
      {"etaz1radek3s12", "0"},
      {"etaz1radek3s14", "3"},
      {"etaz1radek3s15", "0.2"},
      {"etaz1radek3s16", "9"},  // 10 × 0.90909 = 9.09
      {"etaz1radek3s21", "1"},
      {"etaz1radek3s22", "SM"},
      {"etaz1radek3s23", "30"},
      {"etaz1radek3s24", "0.2"},
      // Storey 1 total.
      {"etaz1etazCelkems1", "100"},
      {"etaz1etazCelkems11", "409"},
      {"etaz1etazCelkems12", "1"},
      {"etaz1etazCelkems13", "518"},
      {"etaz1etazCelkems15", "1.4"},
      {"etaz1etazCelkems16", QString::number(std::round(40 * c1 + 10 * c1))},  // 45.45
      {"etaz1etazCelkems17", "0.6"},
      {"etaz1etazCelkems18", QString::number(std::round(30 * c2))},
      {"etaz1etazCelkems23", "100"},
      {"etaz1etazCelkems24", "0.6"},
      // Storey 2: its header band before its rows (row 5).
      {"etaz2nadpis1radek5", "2"},
      {"etaz2nadpis2radek5", "0.5"},
      {"etaz2nadpis3radek5", "1/123"},
      {"etaz2nadpis5radek5", "110/"},
      {"etaz2nadpis7radek5", "45"},
      {"etaz2nadpisHSradek5", "HS"},
      {"etaz2nadpisVEKradek5", "VĚK"},
      {"etaz2nadpisZAKMradek5", "ZAKM"},
      {"etaz2radek5s0001", "45"},
      {"etaz2radek5s001", "20"},
      {"etaz2radek5s01", "7"},
      {"etaz2radek5s0", "JD"},
      {"etaz2radek5s1", "100"},
      {"etaz2radek5s2", "8"},
      {"etaz2radek5s3", "6"},
      // Fir aged 20 reads JD_41: d 8 between rows 6 and 10, h 6 between 5
      // and 10 (weights 0.8 and 0.2).
      {"etaz2radek5s4", stem(0.5 * 0.8 * q(1, 6, 5) + 0.5 * 0.2 * q(3, 6, 10) +
                                 0.5 * 0.8 * q(4, 10, 5) + 0.5 * 0.2 * q(9, 10, 10),
                             8, 6)},
      {"etaz2radek5s5", "30"},
      {"etaz2radek5s6", "1"},
      {"etaz2radek5s7", "C"},
      {"etaz2radek5s11", "18"},  // 20 × 0.90909 = 18.18
      {"etaz2radek5s13", "9"},   // 10 × 0.90909 = 9.09
      // A processed row: no stock shown.
      {"etaz2radek6s0", "BO"},
      {"etaz2etazCelkems1", "100"},
      {"etaz2etazCelkems11", "18"},
      {"etaz2etazCelkems13", "9"},
      // The stand group's own total row, so storey 2 keeps its total.
      {"psCelkems11", "427"},
      {"psCelkems13", "527"},
  };
  // Every cell must carry a name, and no name may appear twice, because the map below would
  // otherwise hide a duplicate.
  std::map<QString, QString> actual;
  for (const THKBunka* c : s.Bunky()) {
    ASSERT_FALSE(c->Nazev.isEmpty());
    ASSERT_EQ(actual.count(c->Nazev), 0u) << "two cells named " << c->Nazev.toStdString();
    actual[c->Nazev] = c->Text;
  }
  // All expected cells must exist with exactly the expected text.
  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(actual.count(name)) << "no cell " << name.toStdString();
    EXPECT_EQ(actual[name], text) << name.toStdString();
  }
  // Any cell not listed must be empty, so a value appearing in an unexpected place fails.
  for (const auto& [name, text] : actual) {
    if (!expected.count(name)) {
      EXPECT_EQ(text, QString()) << name.toStdString();
    }
  }
  // The cell keeps its number next to its text: 199.998 is rounded to 200.0 in both.
  EXPECT_EQ(s.Bunka(QStringLiteral("etaz1radek2s11"))->Cislo, 200.0);
  ASSERT_EQ(s.Etaze.size(), 2u);
  EXPECT_EQ(s.Etaze[0].Radky.size(), 3u);
  // Storey 2 fills grid rows 5 and 6, and its total and the group total come right after as 7 and
  // 8.
  EXPECT_EQ(s.Etaze[1].Radky.size(), 2u);
  EXPECT_EQ(s.Etaze[1].Celkem.Cislo, 7);
  ASSERT_TRUE(s.CelkemPS);
  EXPECT_EQ(s.CelkemPS->Cislo, 8);

  // Header pairs in the order the sheet lists them. "Plocha o." sums every group in compartment 7,
  // stand 21's 3.333 included, giving 7.483, shown as 7.48. "Plocha p." sums stand 20 only.
  // "Platnost" joins LHP_OD and LHP_DO as stored. "Kód majetku" is MAJ_DRUH/MAJ_KOD, and
  // "Obm./Obn.doba" is OBMYTI/OBN_DOBA.
  const std::vector<std::pair<QString, QString>> header = {
      {" LHC:", "123456"},
      {" Oddělení:", "7"},
      {" Dílec:", "a"},
      {" Por.:", "1"},
      {" PSK:", "1"},
      {" Platnost:", "01.01.2020 0:00:00 - 31.12.2029"},
      {" LO:", "Českomoravská vrchovina"},
      {" Zvl.St.:", "bez zvláštního statutu"},  // stored as the number 0
      {" Pásmo ohrož.:", "D"},
      {" Kategorie:", "Hospodářský"},  // code list keyed by the number 10
      {" LS(LZ):", "LS Polná"},
      {" Úsek:", "Úsek Jamné"},  // ' 11' against '11 '
      {" Revír:", ""},           // 999 is not in phs_orgur3
      {" Kód majetku:", "1/123"},
      {" Plocha o.:", "7.48"},  // 2.5 + 1.25 + 0.4 + 3.333
      {" Plocha p.:", "4.15"},
      {" Plocha PS:", "2.5"},
      {" Les.typ:", "5K1"},
      {" LVS:", "5"},
      {" Ter.typ:", "1"},
      {" Ter.sk.:", ""},
      {" Název KÚ:", "Polná"},
      {" ORP:", "6107"},  // no code-list row: the code stays
      {"Popis porostu:", "Poznámka k porostu"},
      {" Popis por. skupiny:", ""},
      {" Etáž:", "1"},
      {" Skut. plocha:", "2.0"},
      {" % mel. a zpevň. dřevin:", "25"},
      {" Obm./Obn.doba:", "110/30"},
      {" Model.těž.%:", "100"},
      {"Hosp. soubor", "45"},
  };
  // Both count and order are checked, so a header field that is added, dropped or moved fails.
  ASSERT_EQ(s.Hlavicka.size(), header.size());
  for (size_t i = 0; i < header.size(); ++i) {
    EXPECT_EQ(s.Hlavicka[i].Popis, header[i].first);
    EXPECT_EQ(s.Hlavicka[i].Text, header[i].second) << header[i].first.toStdString();
  }
  EXPECT_EQ(s.Pole(QStringLiteral("Kategorie")), QStringLiteral("Hospodářský"));
  // The code-list miss for the range ("Revír") and for ORP each add one message, and in that
  // order. The messages are compared as text, word for word.
  EXPECT_EQ(s.Zpravy,
            (QStringList{"Chyba v datech: chybí tabulka phs_orgur3 nebo záznam v ní. Údaj "
                         "´Revír´ se nezobrazí.",
                         "Chyba v čísleníku: položka ´ORP´ neupravena dle číselníku."}));
}

// Typed codes are matched the way the stored data holds them: blanks are trimmed and numbers
// compare as numbers. A code carrying quotes or SQL fragments is treated only as a value that
// matches nothing.
TEST_F(ManagementBook, CodesMatchAsTheDataMeansThemAndValuesNeverBecomeSql) {
  using Stav = THKVysledek::TStav;
  struct Case {
    const char* what;
    QString odd, dil, por, psk;
    Stav stav;
    QString message;  // the first message, when one is expected
    QString group;    // "PSK" field of a built sheet
  };
  const QString oddNotFound = QStringLiteral("Chyba v datech: oddělení nenalezeno.");
  const QString dilNotFound = QStringLiteral("Chyba v datech: dílec nenalezen.");
  const QString psNotFound = QStringLiteral("Chyba v datech: porostní skupina nenalezena.");
  // "12" finds the padded compartment " 12", whose group has no storey, so the sheet is still
  // built but starts with a message. "007" finds 7 as a number. "ID" is a group code stored in
  // PSK.
  const Case cases[] = {
      {"blanks around the codes", " 7 ", "a ", " 1", "1 ", Stav::Hotovo, {}, "1"},
      {"compartment stored as padded text", "12", "a", "1", "1", Stav::Hotovo,
       "V dané skupině nenalezena žádná etáž.", "1"},
      {"compartment with a leading zero", "007", "a", "1", "1", Stav::Hotovo, {}, "1"},
      {"group named like a column", "7", "a", "1", "ID", Stav::Hotovo, {}, "ID"},
      {"compartment not a number", "x", "a", "1", "1", Stav::Nenalezeno, oddNotFound, {}},
      {"compartment with SQL", "7 OR 1=1", "a", "1", "1", Stav::Nenalezeno, oddNotFound, {}},
      {"no such compartment", "8", "a", "1", "1", Stav::Nenalezeno, oddNotFound, {}},
      {"sub-compartment with quotes",
       "7",
       "a\" OR \"1\"=\"1",
       "1",
       "1",
       Stav::Nenalezeno,
       dilNotFound,
       {}},
      {"sub-compartment of another compartment",
       "7",
       "c",
       "1",
       "1",
       Stav::Nenalezeno,
       dilNotFound,
       {}},
      {"group with a quote", "7", "a", "1", "\"", Stav::Nenalezeno, psNotFound, {}},
      {"group with a statement",
       "7",
       "a",
       "1",
       "1'; DROP TABLE ps; --",
       Stav::Nenalezeno,
       psNotFound,
       {}},
      {"group is not a number match for '01'",
       "7",
       "a",
       "1",
       "3",
       Stav::Nenalezeno,
       psNotFound,
       {}},
  };
  // The first message is checked only where one is given. The PSK field is read only from built
  // sheets.
  for (const Case& c : cases) {
    const THKVysledek r = sheet(c.odd, c.dil, c.por, c.psk);
    EXPECT_EQ(r.Stav, c.stav) << c.what << ": " << r.Chyba.toStdString();
    if (!c.message.isEmpty()) {
      ASSERT_FALSE(r.List.Zpravy.isEmpty()) << c.what;
      EXPECT_EQ(r.List.Zpravy.front(), c.message) << c.what;
    }
    if (c.stav == Stav::Hotovo) {
      EXPECT_EQ(r.List.Pole(QStringLiteral("PSK")), c.group) << c.what;
    }
  }
  // The group named "ID" is group 32 (one storey, spruce), not group 30.
  const THKVysledek id =
      sheet(QStringLiteral("7"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("ID"));
  // Area 0.4 belongs to the "ID" group alone, so the match did not fall through to group 1's 2.5.
  EXPECT_EQ(id.List.Pole(QStringLiteral("Plocha PS")), QStringLiteral("0.4"));
  // Nothing was dropped.
  auto db =
      SqlDatabase::open(path(QStringLiteral("LHC_123456_2020.s3db")), SqlDatabase::Mode::ReadOnly);
  ASSERT_TRUE(db.ok());
  EXPECT_TRUE(db->hasTable(QStringLiteral("ps")));
}

TEST_F(ManagementBook, UnitCodeWithSuffixAndMissingUnitOrCodeLists) {
  // "123456,1" is unit 123456; another code finds no unit, and the sheet
  // goes on with a message.
  const THKVysledek other = THospKniha::zobrazHKZeSouboru(
      path(QStringLiteral("LHC_123456_2020.s3db")), QStringLiteral("654321"),
      QStringLiteral("2020"), QStringLiteral("7"), QStringLiteral("a"), QStringLiteral("1"),
      QStringLiteral("1"), &tables_);
  EXPECT_EQ(other.Stav, THKVysledek::TStav::Hotovo);
  EXPECT_EQ(other.List.Zpravy.front(), QStringLiteral("Chyba v datech: LHC nenalezen."));
  EXPECT_EQ(other.List.Pole(QStringLiteral("Platnost")), QString());
  // An empty unit code takes the unit the database describes.
  const THKVysledek any = THospKniha::zobrazHKZeSouboru(
      path(QStringLiteral("LHC_123456_2020.s3db")), QString(), QString(), QStringLiteral("7"),
      QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"), nullptr);
  EXPECT_EQ(any.List.Pole(QStringLiteral("LHC")), QStringLiteral("123456"));
  // Without volume tables the mean stem stays empty.
  EXPECT_EQ(any.List.Bunka(QStringLiteral("etaz1radek1s4"))->Text, QString());

  // No database for the unit and year: the shell's message.
  const THKVysledek none = sheet(QStringLiteral("7"), QStringLiteral("a"), QStringLiteral("1"),
                                 QStringLiteral("1"), QStringLiteral("999"));
  EXPECT_EQ(none.Stav, THKVysledek::TStav::Chyba);
  EXPECT_EQ(none.List.Zpravy,
            QStringList{QStringLiteral("DB údaje pro LHC 999 a rok 2020 nejsou k dispozici.")});
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("LHC_999_2020.s3db"))));

  // Without the code-list database every code stays, each with its message.
  ASSERT_TRUE(QFile::remove(path(QStringLiteral("ciselniky.s3db"))));
  const THKVysledek r =
      sheet(QStringLiteral("7"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"));
  EXPECT_EQ(r.Stav, THKVysledek::TStav::Hotovo);
  EXPECT_EQ(r.List.Pole(QStringLiteral("LO")), QStringLiteral("16"));
  EXPECT_EQ(r.List.Pole(QStringLiteral("Název KÚ")), QStringLiteral("723452"));
  for (const char* item : {"´LO´", "´Zvl.St.´", "´ORP´", "´Kategorie´", "´Název KÚ´"}) {
    EXPECT_TRUE(r.List.Zpravy.contains(
        QStringLiteral("Chyba v čísleníku: položka %1 neupravena dle číselníku.")
            .arg(QString::fromUtf8(item))))
        << item;
  }
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("ciselniky.s3db"))));
}

// Storey 42 is group 2's only storey and has no species rows. The rows of the sheet grow to one
// per afforestation proposal, here twelve.
TEST_F(ManagementBook, AfforestationIsNotCappedAndEmptyCellsStayOutOfTotals) {
  // Group 31: a storey without species and twelve afforestation proposals.
  {
    auto db = SqlDatabase::open(path(QStringLiteral("LHC_123456_2020.s3db")),
                                SqlDatabase::Mode::ReadWrite);
    ASSERT_TRUE(db.ok());
    // The statement is prepared once and reset before every insert. bind and run return an error,
    // so a false result means success.
    auto insert = db->prepare(
        QStringLiteral("INSERT INTO navrh (Vazba, N_Zkratka_dreviny, N_Druh_vykonu, N_Plocha, "
                       "N_Procento) VALUES (42, :code, :kind, 0.1, :percent)"));
    ASSERT_TRUE(insert.ok());
    for (int i = 1; i <= 12; ++i) {
      insert->reset();
      // Odd i gives SM and even i gives BK, so proposals 11 and 12 become rows 10 and 11 with SM
      // and BK.
      ASSERT_FALSE(insert->bind(u":code", i % 2 ? QStringLiteral("SM") : QStringLiteral("BK")));
      ASSERT_FALSE(insert->bind(u":kind", 1 + i % 7));
      // Proposal 5 has no percentage, so the percentages total 11 × 8 = 88 while the areas total
      // 12 × 0.1 = 1.2.
      ASSERT_FALSE(i == 5 ? insert->bindNull(u":percent") : insert->bind(u":percent", 8));
      ASSERT_FALSE(insert->run());
    }
  }
  const THKVysledek r =
      sheet(QStringLiteral("7"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2"));
  ASSERT_EQ(r.Stav, THKVysledek::TStav::Hotovo);
  ASSERT_EQ(r.List.Etaze.size(), 1u);
  const THKEtaz& e = r.List.Etaze[0];
  ASSERT_EQ(e.Radky.size(), 12u);
  EXPECT_EQ(e.Radky[10].S[hk::kZalesneniDrevina].Text, QStringLiteral("SM"));
  EXPECT_EQ(e.Radky[11].S[hk::kZalesneniDrevina].Text, QStringLiteral("BK"));
  EXPECT_EQ(e.Radky[0].HS.Text, QStringLiteral("43"));
  // Eleven percentages (one is NULL) and twelve areas.
  EXPECT_EQ(e.Celkem.S[hk::kZalesneniProcento].Text, QStringLiteral("88"));
  EXPECT_DOUBLE_EQ(*e.Celkem.S[hk::kZalesneniPlocha].Cislo, 1.2);
  // No species: no share, stock or felling totals at all (not zeros).
  for (int c :
       {hk::kZastoupeni, hk::kZasobaHa, hk::kSouse, hk::kZasobaCelkem, hk::kVychovnaObjem}) {
    // With no species rows these totals stay empty instead of showing 0. No group total row is
    // built for this single-storey group either.
    EXPECT_EQ(e.Celkem.S[static_cast<size_t>(c)].Text, QString()) << c;
  }
  EXPECT_FALSE(r.List.CelkemPS);
}

TEST_F(ManagementBook, BrowserListsUnitsAndLevels) {
  // The unit list is read from the databases in the directory. The item shows code, name and the
  // two years taken from the validity dates. A directory that does not exist gives an empty list.
  const std::vector<THKJednotka> units = LoadLHC(dir_.path());
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].Polozka, QStringLiteral("123456 - Testovací LHC (2020-2029)"));
  EXPECT_EQ(units[0].Soubor, path(QStringLiteral("LHC_123456_2020.s3db")));
  EXPECT_TRUE(LoadLHC(path(QStringLiteral("nothing"))).empty());

  auto db = SqlDatabase::open(units[0].Soubor, SqlDatabase::Mode::ReadOnly);
  ASSERT_TRUE(db.ok());
  // The lists are read level by level, each child list taken by its parent's ID: compartment 7
  // comes first, then its sub-compartment "a" (row 10), then stand 1 (row 20), which holds groups
  // 1, 2 and "ID".
  auto odd = LoadODD(*db);
  ASSERT_TRUE(odd.ok());
  ASSERT_EQ(odd->size(), 2u);
  EXPECT_EQ((*odd)[1].Kod, QStringLiteral("12"));  // trimmed
  auto dil = LoadDIL(*db, (*odd)[0].ID);
  ASSERT_TRUE(dil.ok());
  ASSERT_EQ(dil->size(), 2u);
  EXPECT_EQ((*dil)[0].Kod, QStringLiteral("a"));
  auto por = LoadPOR(*db, (*dil)[0].ID);
  ASSERT_TRUE(por.ok());
  ASSERT_EQ(por->size(), 1u);
  EXPECT_EQ((*por)[0].Kod, QStringLiteral("1"));  // stored as a number
  auto ps = LoadPS(*db, (*por)[0].ID);
  ASSERT_TRUE(ps.ok());
  EXPECT_EQ(ps->size(), 3u);

  struct Date {
    const char* text;
    const char* year;
  };
  // The year comes from a dotted date with or without a time, and from an ISO date. A dotted date
  // without a year, and an empty string, both give an empty year.
  for (const Date& d : {Date{"01.01.2020 0:00:00", "2020"}, Date{"31.12.2029", "2029"},
                        Date{"2021-01-01", "2021"}, Date{"1.1.", ""}, Date{"", ""}}) {
    EXPECT_EQ(RokZData(QString::fromLatin1(d.text)), QString::fromLatin1(d.year)) << d.text;
  }
}

// Codes are matched exactly and case-sensitively, with blanks around them trimmed. An unknown code
// has no factor.
TEST(ManagementBookFactors, SpeciesGroups) {
  EXPECT_EQ(FaktorKury(QStringLiteral("SM")), 0.90909);
  EXPECT_EQ(FaktorKury(QStringLiteral(" BK ")), 0.86956);
  EXPECT_EQ(FaktorKury(QStringLiteral("sm")), std::nullopt);  // exact codes
  EXPECT_EQ(FaktorKury(QStringLiteral("XYZ")), std::nullopt);
  EXPECT_TRUE(JeListnac(QStringLiteral("VR")));
  EXPECT_FALSE(JeListnac(QStringLiteral("VJ")));
}

}  // namespace
}  // namespace velmo::test
