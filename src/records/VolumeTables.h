#pragma once
// Volume tables of the mean stem: which table a management-plan species
// uses ("ULT_Dreviny.txt"), the tables' form heights ("HT_VV.txt") and one
// tab-separated table of stem volumes per table name ("HT_" name ".txt").
// Everything is read once into memory; a query interpolates bilinearly
// between four grid points of the normalised form value and touches no file.
//
// Every file is hostile input: missing files mean "no tables" (volume 0),
// cells that are not whole numbers read as documented below, and no table
// shape (one row, one column, ragged rows, gaps) divides by zero or reads an
// empty-cell marker as a volume.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace velmo {

// The nearest whole number, a half going to the even one (as the plan's
// figures are rounded). Non-finite values come back unchanged.
double roundHalfEven(double x);

// Markers of empty cells in a row of values.
inline constexpr double kEmptyBefore = -1.0;  // before the first filled cell
inline constexpr double kEmptyAfter = -2.0;   // after it

// A row of values over the header's height columns: a diameter row of a
// volume table, or a table's form heights.
struct TRadekHodnot {
  int PrvniSloupec = -1;     // first filled column (0-based), -1 when none
  int PosledniSloupec = -1;  // last filled column
  double NejnizsiVyska = 0;  // header height of the first filled column
  double NejvyssiVyska = 0;  // header height of the last filled column
  double KrokVysky = 0;      // header height after the first filled one minus it
  // One value per column up to the last cell the line holds (m³ or m);
  // kEmptyBefore / kEmptyAfter for empty cells.
  std::vector<double> Hodnoty;

  bool MaHodnoty() const { return PrvniSloupec >= 0; }
  // The value of a column, kEmptyAfter outside the line.
  double Hodnota(int column) const {
    return column >= 0 && column < static_cast<int>(Hodnoty.size())
               ? Hodnoty[static_cast<size_t>(column)]
               : kEmptyAfter;
  }
};

// One diameter row of a volume table.
struct TTloustka : TRadekHodnot {
  double Tloustka = 0;  // diameter class, cm
};

// One volume table.
struct TDrevinaULT {
  QString Nazev;
  QString Soubor;  // "HT_" name ".txt"
  int VekOd = 0;
  int VekDo = std::numeric_limits<int>::max();
  bool Nactena = false;  // its table file was read

  // Header heights (whole metres; -1 for a cell that is not a whole number).
  std::vector<double> Vysky;
  // Height grid: origin and step of the header's columns.
  double PocatekVysek = 0;
  double KrokVysky = 0;
  // The first row's lowest and the last row's highest filled height.
  double NejnizsiVyska = 0;
  double NejvyssiVyska = 0;

  // Diameter grid.
  double PrvniTloustka = 0;
  double KrokTloustky = 0;
  double PosledniTloustka = 0;
  std::vector<TTloustka> Tloustky;

  // Form heights of "HT_VV.txt" (m), over that file's header heights.
  TRadekHodnot Vytvarnice;
  std::vector<double> VyskyVytvarnic;
  double PocatekVytvarnic = 0;
  double KrokVytvarnic = 0;

  // The normalised form value of one grid point (diameter D in cm, height H
  // in m).
  double Vytvarnice1(double D, double H) const;

 private:
  double zVytvarnic(double H) const;
};

class TObjemoveTabulky {
 public:
  // Supplies the text of a file by name; nullopt when it does not exist or
  // cannot be read.
  using FileSource = std::function<std::optional<QString>(const QString& fileName)>;

  // (Re)loads everything from a directory: frees the previous tables, reads
  // "ULT_Dreviny.txt", one table per name listed in "HT_VV.txt" with its
  // form heights, then every "HT_" name ".txt". Never fails: the problems met
  // (missing or unreadable files, table names that cannot be file names) are
  // returned as developer diagnostics; a missing table answers volume 0.
  QStringList nactiTabulky(const QString& directory);
  // The same from any source of file texts (tests, fuzzing).
  QStringList nactiTabulky(const FileSource& source);

  // Volume of the mean stem (m³) for a species code, diameter d (cm),
  // height h (m) and the storey's age. status: 0, or -1 when the species has
  // no table, the table is not loaded, or d or h is not positive.
  double VratObjem(const QString& code, double d, double h, int age, int* status = nullptr) const;
  double VratObjemULT(const QString& table, double d, double h, int* status = nullptr) const;
  // The interpolated normalised form value q (V = q d² h / 10000).
  double VratVytvarnici(const QString& table, double d, double h, int* status = nullptr) const;
  // Index of the table with exactly that name, or -1.
  int IndexDrevinyULT(const QString& table) const;

  // The table a species uses at an age ("JD" and "BO" split by age); empty
  // when the species is not listed.
  QString NazevTabulky(const QString& code, int age) const;

  const std::vector<TDrevinaULT>& Tabulky() const { return tabulky_; }
  const QHash<QString, QString>& Dreviny() const { return dreviny_; }

  // Largest file read (bytes); a longer one is reported and skipped.
  static constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;

 private:
  std::vector<TDrevinaULT> tabulky_;
  QHash<QString, int> indexy_;
  QHash<QString, QString> dreviny_;
};

}  // namespace velmo
