#pragma once
// Demo data of the forest records: the management-book database of a unit
// ("LHC_" unit code "_" plan start year ".s3db"), the code-list database
// "ciselniky.s3db" and the volume tables "ULT_Dreviny.txt", "HT_VV.txt" and
// "HT_" table ".txt", written into a directory for a given list of stand
// groups. The values are realistic (species of the national code lists,
// heights and diameters growing with age and site, stock, damage, proposals
// that follow the age) and the same seed gives the same bytes.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace velmo::demo {

// The keys of one stand group as the forest model names it.
struct BookStandGroup {
  int compartment = 0;     // ODD
  QString subCompartment;  // DIL
  QString stand;           // POR
  QString group;           // PSK
  double areaHa = 0;       // PSK_P
};

struct BookUnit {
  QString code = QStringLiteral("216901");
  QString name = QStringLiteral("Polná");
  int planStartYear = 2019;
  uint64_t seed = 1;
};

struct BookDataResult {
  bool ok = false;
  QString error;
  QStringList files;  // written, in order
};

// Hook for `velmo demo DIR`: call writeBookData(DIR, <the demo model's stand
// groups>, unit) there once the forest model gives their keys.
// Writes all files into directory (which must exist). Each file is written
// whole under a temporary name first and then replaces the old one.
BookDataResult writeBookData(const QString& directory, const std::vector<BookStandGroup>& groups,
                             const BookUnit& unit);
// The volume tables only.
BookDataResult writeVolumeTables(const QString& directory);

// The file name of the unit database.
QString bookDatabaseName(const BookUnit& unit);

// A plausible set of stand-group keys: compartments numbered from 1, their
// sub-compartments "a", "b", ..., stands "1", "2", ... and groups "1", "2",
// ..., 0.3 to 6 ha each. For tests and benchmarks that have no forest model.
std::vector<BookStandGroup> sampleStandGroups(int count, uint64_t seed);

}  // namespace velmo::demo
