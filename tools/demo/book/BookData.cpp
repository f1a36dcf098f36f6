/*
 * Generates a demo forest plan data set from a list of stand groups: a SQLite database for the
 * unit, a database of code lists, and tab-separated volume tables as text files. writeBookData
 * checks the directory, fills the unit database through DatabaseFile and UnitWriter, then writes
 * the code lists, then the volume tables. It stops at the first failure and returns the error
 * together with the files written so far. Every random value comes from the splitmix Rng seeded
 * with the unit's seed, so the same groups and seed give the same rows. Each database is built
 * inside one transaction in a temporary file, and its bytes are then saved over the target.
 */
#include "BookData.h"

#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace velmo::demo {

using platform::SqlDatabase;
using platform::SqlError;
using platform::SqlResult;
using platform::SqlStatement;
using platform::SqlValue;

namespace {

// splitmix64: the same numbers on every platform and compiler (the
// standard distributions are not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // Each call first advances the state by a fixed increment, then mixes the result with two
  // xor-shift-multiply rounds, so the state itself never repeats until the 64-bit counter wraps.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits and scales them by 2^-53, which gives a double in [0, 1) that the double
  // type represents exactly.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Returns a value in [lo, hi). The upper bound is excluded because uniform() is always below 1.
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Both ends are inclusive. For example, range(1, 3) takes next() % 3, which is 0..2, and adds 1.
  // The modulo leaves a bias that is negligible at these range widths.
  int range(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  // Returns true with probability p. A p of 0 is never true, and a p of 1 is always true, since
  // uniform() < 1.
  bool chance(double p) { return uniform() < p; }
  template <typename T, size_t N>
  const T& pick(const std::array<T, N>& items) {
    // Picks an element by next() % N. The array must not be empty.
    return items[static_cast<size_t>(next() % N)];
  }

 private:
  uint64_t state_;
};

// Rounds to hundredths, for example 1.234 → 123.4 → 123 → 1.23. Areas are stored with this
// rounding.
double round2(double x) {
  return std::round(x * 100.0) / 100.0;
}

// ---- volume tables ------------------------------------------------------------

struct VolumeTable {
  const char* name;
  double baseForm;  // form factor of a large stem
};
// Each table yields a file "HT_<name>.txt" and one row in "HT_VV.txt". baseForm feeds formFactor.
constexpr VolumeTable kTables[] = {
    {"SM", 0.45},    {"JD_41", 0.50}, {"JD_81", 0.48}, {"JD_121", 0.46}, {"BO_41", 0.44},
    {"BO_81", 0.42}, {"MD", 0.40},    {"DG", 0.44},    {"BK", 0.49},     {"DB", 0.47},
    {"HB", 0.50},    {"JS", 0.46},    {"KL", 0.47},    {"BR", 0.43},     {"OL", 0.45},
    {"LP", 0.46},    {"TP", 0.41},
};
// Maps a species code to the name of the volume table it uses. These pairs are written in this
// order as "code=table" lines to "ULT_Dreviny.txt".
constexpr std::pair<const char*, const char*> kSpeciesTables[] = {
    {"SM", "SM"},  {"SMC", "SM"}, {"SME", "SM"}, {"SMO", "SM"}, {"SMP", "SM"}, {"SMX", "SM"},
    {"JD", "JD"},  {"JDO", "JD"}, {"JDK", "JD"}, {"JDX", "JD"}, {"BO", "BO"},  {"BOC", "BO"},
    {"BOX", "BO"}, {"KOS", "BO"}, {"MD", "MD"},  {"MDX", "MD"}, {"DG", "DG"},  {"BK", "BK"},
    {"DB", "DB"},  {"DBZ", "DB"}, {"DBC", "DB"}, {"DBX", "DB"}, {"HB", "HB"},  {"JS", "JS"},
    {"KL", "KL"},  {"JV", "KL"},  {"JL", "KL"},  {"BR", "BR"},  {"BRP", "BR"}, {"OL", "OL"},
    {"OLS", "OL"}, {"LP", "LP"},  {"LPS", "LP"}, {"TP", "TP"},  {"OS", "TP"},  {"JR", "BR"},
};
constexpr int kFirstDiameter = 8;
constexpr int kLastDiameter = 80;
constexpr int kDiameterStep = 2;
constexpr int kLowestHeight = 4;
constexpr int kHighestHeight = 44;

// The form factor of a stem: larger for thin and short stems.
double formFactor(double base, double d, double h) {
  // For example, base 0.45 with d = 30 and h = 20 gives 0.45 + 0.055 + 0.0333 = 0.538.
  return base + 1.1 / h + 1.0 / d;
}

// Stem volume in m³ (d in cm, h in m).
double stemVolume(double base, double d, double h) {
  constexpr double kPi = 3.141592653589793;
  // This is the form factor times the basal area in m² times the height. For example, base 0.45, d
  // = 30 and h = 20 give 0.538 × 0.0707 × 20 ≈ 0.761 m³.
  return formFactor(base, d, h) * kPi / 4.0 * (d / 100.0) * (d / 100.0) * h;
}

// Writes the given corner cell and then every height 4..44, separated by tabs and ended with CRLF.
// Every table body must use these same columns.
QString heightHeader(const char* first) {
  QString line = QString::fromLatin1(first);
  for (int h = kLowestHeight; h <= kHighestHeight; ++h) line += u'\t' + QString::number(h);
  return line + QStringLiteral("\r\n");
}

QString volumeTableText(const VolumeTable& table) {
  QString text = heightHeader("D\\H");
  for (int d = kFirstDiameter; d <= kLastDiameter; d += kDiameterStep) {
    // The heights a stem of this diameter reaches; the table is empty
    // elsewhere, so rows start and end at different columns.
    const int lo = std::max(kLowestHeight, static_cast<int>(std::lround(3 + 0.3 * d)));
    // For d = 30, lo = 12 and hi = lround(32.5) = 33, so only heights 12..33 are filled. For d =
    // 8, the range is 5..16. For d = 80, it is 27..44, with hi capped by kHighestHeight.
    const int hi = std::min(kHighestHeight, static_cast<int>(std::lround(10 + 0.75 * d)));
    text += QString::number(d);
    for (int h = kLowestHeight; h <= kHighestHeight; ++h) {
      // A tab is written before every cell, even an empty one, so each cell stays under its height
      // in the header.
      text += u'\t';
      if (h >= lo && h <= hi) {
        // The cells hold volumes in hundredths of a m³. The d = 30, h = 20 stem above becomes 76.
        text += QString::number(std::llround(stemVolume(table.baseForm, d, h) * 100.0));
      }
    }
    text += QStringLiteral("\r\n");
  }
  return text;
}

// Writes one row per volume table. Each row holds the form height (form factor × height, in
// hundredths) of a stem 10 cm thicker than the last diameter. Cells for heights below 15 m are
// left empty.
QString formHeightsText() {
  QString text = heightHeader("Tabulka");
  for (const VolumeTable& table : kTables) {
    text += QString::fromLatin1(table.name);
    for (int h = kLowestHeight; h <= kHighestHeight; ++h) {
      text += u'\t';
      // Form heights of stems beyond the tables' last diameter.
      if (h >= 15) {
        const double d = kLastDiameter + 10.0;
        // For example, base 0.45 at d = 90 and h = 20 gives (0.45 + 0.055 + 0.0111) × 20 × 100 ≈
        // 1032.
        text += QString::number(std::llround(formFactor(table.baseForm, d, h) * h * 100.0));
      }
    }
    text += QStringLiteral("\r\n");
  }
  return text;
}

QString speciesTablesText() {
  QString text;
  for (const auto& [code, table] : kSpeciesTables) {
    text += QString::fromLatin1(code) + u'=' + QString::fromLatin1(table) + QStringLiteral("\r\n");
  }
  return text;
}

// QSaveFile writes to a temporary file and replaces `path` only when commit succeeds, so a failed
// write leaves any existing file unchanged. Errors are reported as "path: reason".
bool saveBytes(const QString& path, const QByteArray& bytes, QString& error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
  }
  // A short write and a failed commit are treated alike. On either, the new content is discarded.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

// ---- databases ------------------------------------------------------------------

// Inserts rows through one prepared statement whose parameters are :p1, :p2, ...
class Inserter {
 public:
  // The statement is prepared once, here. If preparing fails, that error is kept and returned by
  // every row() call instead of running anything.
  Inserter(const SqlDatabase& db, const QString& sql) : statement_(db.prepare(sql)) {}
  std::optional<SqlError> row(const std::vector<SqlValue>& values) {
    if (!statement_) return statement_.error();
    // The reset allows the same statement to run again with new bindings. Values are bound by
    // name, :p1 for values[0] and so on, so their order must match the placeholders in the SQL.
    statement_->reset();
    for (size_t i = 0; i < values.size(); ++i) {
      if (auto e = statement_->bind(QStringLiteral(":p%1").arg(i + 1), values[i])) return e;
    }
    return statement_->run();
  }

 private:
  SqlResult<SqlStatement> statement_;
};

// Builds a database in a temporary file next to the target, then replaces
// the target with its bytes in one step.
class DatabaseFile {
 public:
  // The temporary file sits beside the target as "<target>.building".
  explicit DatabaseFile(QString target)
      : target_(std::move(target)), temporary_(target_ + QStringLiteral(".building")) {}
  // Runs on every exit path, after success or failure. A build that failed part way therefore
  // leaves no temporary file behind, and its target is never touched.
  ~DatabaseFile() { QFile::remove(temporary_); }
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  // Removes any temporary file left from an earlier run. It then turns off the journal and syncing
  // for speed and opens one transaction, which stays open until finish() commits it. A crash can
  // spoil only the temporary file.
  std::optional<SqlError> open() {
    QFile::remove(temporary_);
    SqlResult<SqlDatabase> db = SqlDatabase::open(temporary_, SqlDatabase::Mode::ReadWriteCreate);
    if (!db) return db.error();
    db_ = std::move(db.value());
    return db_.executeScript(
        QStringLiteral("PRAGMA page_size = 4096; PRAGMA journal_mode = OFF; "
                       "PRAGMA synchronous = OFF; BEGIN;"));
  }
  SqlDatabase& db() { return db_; }
  // Must follow open() and all inserts. It commits, releases the connection, copies the temporary
  // file's bytes to the target through saveBytes, and reports failures in `error`.
  bool finish(QString& error) {
    if (auto e = db_.executeScript(QStringLiteral("COMMIT;"))) {
      error = e->message;
      return false;
    }
    // Replacing the connection with an empty one releases the database before its file is read.
    db_ = SqlDatabase();
    QFile file(temporary_);
    if (!file.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("%1: %2").arg(temporary_, file.errorString());
      return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return saveBytes(target_, bytes, error);
  }

 private:
  QString target_;
  QString temporary_;
  SqlDatabase db_;
};

// Child tables point to the ID of their parent row through VAZBA/Vazba: dilec → oddeleni, porost →
// dilec, ps → porost, etaz → ps, drevina → etaz, poskoz → drevina, and navrh → etaz. The note
// tables point to ps and porost. The column order must match the :pN lists in UnitWriter::write,
// where ID is inserted as NULL so that SQLite assigns it.
const char* const kUnitSchema = R"(
CREATE TABLE lhc (ID INTEGER PRIMARY KEY, LHC_KOD TEXT, LHC_NAZ TEXT, LHP_OD TEXT, LHP_DO TEXT);
CREATE TABLE oddeleni (ID INTEGER PRIMARY KEY, ODD INTEGER);
CREATE TABLE dilec (ID INTEGER PRIMARY KEY, DIL TEXT, VAZBA INTEGER);
CREATE TABLE porost (ID INTEGER PRIMARY KEY, POR TEXT, VAZBA INTEGER, LES_OBL TEXT,
  ZVL_STATUS TEXT, PAS_OHR TEXT, KATEGORIE TEXT, ORG_UROVEN1 TEXT, ORG_UROVEN2 TEXT,
  ORG_UROVEN3 TEXT, MAJ_KOD TEXT, MAJ_DRUH TEXT);
CREATE TABLE ps (ID INTEGER PRIMARY KEY, PSK TEXT, VAZBA INTEGER, PSK_P REAL, LT TEXT, LVS TEXT,
  TER_TYP TEXT, Terenni_skupina TEXT, KU_KOD INTEGER, LES_URAD INTEGER);
CREATE TABLE etaz (ID INTEGER PRIMARY KEY, VAZBA INTEGER, ETAZ TEXT, ETAZ_PS REAL, HS TEXT,
  VEK INTEGER, ZAKM INTEGER, OBMYTI INTEGER, OBN_DOBA INTEGER, MZD INTEGER, PROC_HS INTEGER);
CREATE TABLE drevina (ID INTEGER PRIMARY KEY, VAZBA INTEGER, DR_ZKR TEXT, ZAST INTEGER,
  TLOUSTKA INTEGER, VYSKA INTEGER, BON_A INTEGER, BON_R INTEGER, GEN_KLAS TEXT, IMISE TEXT,
  PROC_SOUS INTEGER, STAV_ZPRAC TEXT, DR_ZAS_HA INTEGER, DR_ZAS_CELK INTEGER);
CREATE TABLE poskoz (ID INTEGER PRIMARY KEY, Vazba INTEGER, Druh_poskozeni TEXT,
  Stupen_poskozeni INTEGER);
CREATE TABLE navrh (ID INTEGER PRIMARY KEY, Vazba INTEGER, N_Zkratka_dreviny TEXT,
  N_Druh_vykonu INTEGER, N_Plocha REAL, N_Objem INTEGER, N_Nalehavost INTEGER,
  N_Procento INTEGER);
CREATE TABLE ps_pozn (ID INTEGER PRIMARY KEY, Vazba INTEGER, Poznamka TEXT);
CREATE TABLE por_pozn (ID INTEGER PRIMARY KEY, VAZBA INTEGER, POZNAMKA TEXT);
CREATE TABLE phs_orgur1 (KOD TEXT, POPIS TEXT);
CREATE TABLE phs_orgur2 (KOD TEXT, POPIS TEXT);
CREATE TABLE phs_orgur3 (KOD TEXT, POPIS TEXT);
)";

// In ku6 and orp the keys are integers. writeCodeLists stores them as integers to match these
// columns.
const char* const kCodeListSchema = R"(
CREATE TABLE cis_leob (KOD TEXT, POPIS TEXT);
CREATE TABLE zvl_stat (KOD TEXT, POPIS TEXT);
CREATE TABLE kategori (KOD TEXT, POPIS TEXT);
CREATE TABLE ku6 (KOD INTEGER, POPIS TEXT);
CREATE TABLE orp (Kod INTEGER, Popis TEXT);
)";

using Pair = std::pair<const char16_t*, const char16_t*>;
// The code columns of these arrays fill the code lists, and their first entries fill rows of the
// unit database. The index choices in UnitWriter::write assume these sizes: at least 2 regions, 3
// statuses, 4 categories, 2 entries in kOrg2 and 4 in kOrg3.
constexpr Pair kForestRegions[] = {{u"16", u"Českomoravská vrchovina"},
                                   {u"17", u"Předhoří Českomoravské vrchoviny"},
                                   {u"10", u"Středočeská pahorkatina"}};
constexpr Pair kSpecialStatus[] = {{u"0", u"bez zvláštního statutu"},
                                   {u"2", u"PHO 2. stupně"},
                                   {u"31", u"lesy v ochranných pásmech vodních zdrojů"}};
constexpr Pair kCategories[] = {
    {u"10", u"Hospodářský - les hospodářský"},
    {u"21c", u"Ochranný - les v klečovém vegetačním stupni"},
    {u"32a", u"Zvláštního určení - les v 1. zóně národního parku"},
    {u"32e", u"Zvláštního určení - les příměstský a se zvýšenou rekreační funkcí"}};
constexpr std::pair<int, const char16_t*> kCadastralAreas[] = {
    {723452, u"Polná"},   {655481, u"Dobronín"}, {658642, u"Jamné"},
    {781703, u"Věžnice"}, {701386, u"Nadějov"},  {643939, u"Hybrálec"}};
constexpr std::pair<int, const char16_t*> kMunicipalities[] = {{6107, u"Jihlava"},
                                                               {6103, u"Havlíčkův Brod"}};
constexpr Pair kOrg1[] = {{u"1", u"LS Polná"}};
constexpr Pair kOrg2[] = {{u"11", u"Úsek Jamné"}, {u"12", u"Úsek Dobronín"}};
constexpr Pair kOrg3[] = {{u"111", u"Revír Hybrálec"},
                          {u"112", u"Revír Věžnice"},
                          {u"121", u"Revír Nadějov"},
                          {u"122", u"Revír Skrýšov"}};

// Species mixtures of the demo: (code, share weight).
struct Mixture {
  // The codes end at the first nullptr.
  std::array<const char16_t*, 5> codes;
  // In every mixture the weights of its codes add up to 10, so storey() shares start out at 100
  // per cent.
  std::array<int, 5> weights;
};
constexpr std::array<Mixture, 6> kMixtures = {{
    {{u"SM", u"BO", u"MD", u"BK", nullptr}, {7, 1, 1, 1, 0}},
    {{u"SM", u"JD", u"BK", nullptr, nullptr}, {6, 2, 2, 0, 0}},
    {{u"BO", u"SM", u"BR", u"DB", nullptr}, {6, 2, 1, 1, 0}},
    {{u"BK", u"SM", u"JD", u"KL", u"JS"}, {5, 2, 1, 1, 1}},
    {{u"DB", u"HB", u"LP", u"BO", nullptr}, {5, 2, 2, 1, 0}},
    {{u"SM", nullptr, nullptr, nullptr, nullptr}, {10, 0, 0, 0, 0}},
}};
constexpr std::array<const char16_t*, 8> kForestTypes = {u"5K1", u"5S1", u"5B3", u"4K2",
                                                         u"5O1", u"4B1", u"6K1", u"5V4"};
constexpr std::array<const char16_t*, 4> kDamageKinds = {u"L", u"O", u"H", u"V"};
constexpr std::array<const char16_t*, 5> kGroupNotes = {
    u"Porostní okraj poškozen větrem.", u"Zmlazení BK pod porostem.",
    u"Mokřad v jižní části skupiny.", u"Kůrovcová souš vytěžena.", u"Oplocenka 0,3 ha."};
constexpr std::array<const char16_t*, 3> kStandNotes = {u"Přístup po lesní cestě od Hybrálce.",
                                                        u"Část porostu na svahu nad potokem.",
                                                        u"Porost s výskytem chráněných druhů."};

// Wraps a null-terminated UTF-16 literal in a QString.
QString s(const char16_t* text) {
  return QString::fromUtf16(text);
}

struct Growth {
  int height = 0;    // m
  int diameter = 0;  // cm, 0 below breast height
};

// Height from age and site (height at 100 years), diameter from height.
Growth grow(int age, int site, Rng& rng) {
  const double k = 0.025;
  const double curve =
      std::pow(1.0 - std::exp(-k * age), 1.4) / std::pow(1.0 - std::exp(-k * 100), 1.4);
  Growth g;
  g.height = std::max(1, static_cast<int>(std::lround(site * curve)));
  if (g.height >= 3) {
    g.diameter =
        std::max(4, static_cast<int>(std::lround(g.height * 1.15 * rng.uniform(0.9, 1.12))));
  }
  return g;
}

}  // namespace

// For example, code "X" with a plan starting in year Y gives "LHC_X_Y.s3db".
QString bookDatabaseName(const BookUnit& unit) {
  return QStringLiteral("LHC_") + unit.code + u'_' + QString::number(unit.planStartYear) +
         QStringLiteral(".s3db");
}

// Writes the species map, then the form heights, then one file per table. At the first failing
// file it returns with ok false, the error from saveBytes, and result.files listing only the files
// already written.
BookDataResult writeVolumeTables(const QString& directory) {
  BookDataResult result;
  const QDir dir(directory);
  auto save = [&](const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    if (!saveBytes(path, text.toUtf8(), result.error)) return false;
    result.files << path;
    return true;
  };
  if (!save(QStringLiteral("ULT_Dreviny.txt"), speciesTablesText())) return result;
  if (!save(QStringLiteral("HT_VV.txt"), formHeightsText())) return result;
  for (const VolumeTable& table : kTables) {
    if (!save(QStringLiteral("HT_") + QString::fromLatin1(table.name) + QStringLiteral(".txt"),
              volumeTableText(table))) {
      return result;
    }
  }
  result.ok = true;
  return result;
}

namespace {

// Builds "ciselniky.s3db" in its own DatabaseFile. The same fill lambda handles both the arrays
// keyed by strings and those keyed by ints.
bool writeCodeLists(const QString& path, QString& error) {
  DatabaseFile file(path);
  if (auto e = file.open()) {
    error = e->message;
    return false;
  }
  SqlDatabase& db = file.db();
  if (auto e = db.executeScript(QString::fromLatin1(kCodeListSchema))) {
    error = e->message;
    return false;
  }
  auto fill = [&](const char* table, const auto& rows) {
    Inserter insert(db,
                    QStringLiteral("INSERT INTO %1 VALUES (:p1, :p2)").arg(QLatin1String(table)));
    for (const auto& [code, text] : rows) {
      SqlValue key;
      // The code type is decided at compile time. Int codes (ku6, orp) are bound as 64-bit
      // integers and all others as text.
      if constexpr (std::is_same_v<std::decay_t<decltype(code)>, int>) {
        key = static_cast<int64_t>(code);
      } else {
        key = s(code);
      }
      if (auto e = insert.row({key, s(text)})) {
        error = e->message;
        return false;
      }
    }
    return true;
  };
  // Evaluation short-circuits, so the first failing table stops the rest. The DatabaseFile
  // destructor then removes the temporary file, and the target keeps its earlier content.
  if (!fill("cis_leob", kForestRegions) || !fill("zvl_stat", kSpecialStatus) ||
      !fill("kategori", kCategories) || !fill("ku6", kCadastralAreas) ||
      !fill("orp", kMunicipalities)) {
    return false;
  }
  return file.finish(error);
}

// Writes one unit's rows into an open database with an open transaction. db_ must outlive the
// writer. The four inserters used by storey() are created only in write(), after the schema
// exists, so storey() must be called only from write().
class UnitWriter {
 public:
  UnitWriter(SqlDatabase& db, const BookUnit& unit) : db_(db), rng_(unit.seed) {}

  std::optional<SqlError> write(const std::vector<BookStandGroup>& groups, const BookUnit& unit);

 private:
  std::optional<SqlError> storey(int64_t groupId, const QString& name, double area, int age,
                                 int site, int stocking, const Mixture& mixture, bool young);

  SqlDatabase& db_;
  Rng rng_;
  std::optional<Inserter> etaz_, drevina_, poskoz_, navrh_;
};

std::optional<SqlError> UnitWriter::write(const std::vector<BookStandGroup>& groups,
                                          const BookUnit& unit) {
  // The schema comes first, because a statement is prepared when its Inserter is built, and
  // preparing against missing tables fails.
  if (auto e = db_.executeScript(QString::fromLatin1(kUnitSchema))) return e;
  etaz_.emplace(db_, QStringLiteral("INSERT INTO etaz VALUES (NULL, :p1, :p2, :p3, :p4, :p5, :p6, "
                                    ":p7, :p8, :p9, :p10)"));
  drevina_.emplace(db_, QStringLiteral("INSERT INTO drevina VALUES (NULL, :p1, :p2, :p3, :p4, :p5, "
                                       ":p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13)"));
  poskoz_.emplace(db_, QStringLiteral("INSERT INTO poskoz VALUES (NULL, :p1, :p2, :p3)"));
  navrh_.emplace(db_, QStringLiteral("INSERT INTO navrh VALUES (NULL, :p1, :p2, :p3, :p4, :p5, "
                                     ":p6, :p7)"));
  Inserter lhc(db_, QStringLiteral("INSERT INTO lhc VALUES (NULL, :p1, :p2, :p3, :p4)"));
  Inserter odd(db_, QStringLiteral("INSERT INTO oddeleni VALUES (NULL, :p1)"));
  Inserter dil(db_, QStringLiteral("INSERT INTO dilec VALUES (NULL, :p1, :p2)"));
  Inserter por(db_, QStringLiteral("INSERT INTO porost VALUES (NULL, :p1, :p2, :p3, :p4, :p5, :p6, "
                                   ":p7, :p8, :p9, :p10, :p11)"));
  Inserter ps(db_, QStringLiteral("INSERT INTO ps VALUES (NULL, :p1, :p2, :p3, :p4, :p5, :p6, :p7, "
                                  ":p8, :p9)"));
  Inserter psNote(db_, QStringLiteral("INSERT INTO ps_pozn VALUES (NULL, :p1, :p2)"));
  Inserter porNote(db_, QStringLiteral("INSERT INTO por_pozn VALUES (NULL, :p1, :p2)"));

  // The unit: its code carries the suffix real plans have.
  if (auto e = lhc.row({unit.code + QStringLiteral(",1"), unit.name,
                        QStringLiteral("01.01.%1 0:00:00").arg(unit.planStartYear),
                        QStringLiteral("31.12.%1 0:00:00").arg(unit.planStartYear + 9)})) {
    return e;
  }
  // Each array is copied into a vector so that three arrays of different lengths can share one
  // loop.
  for (const auto& [table, rows] :
       {std::pair{"phs_orgur1", std::vector<Pair>(std::begin(kOrg1), std::end(kOrg1))},
        std::pair{"phs_orgur2", std::vector<Pair>(std::begin(kOrg2), std::end(kOrg2))},
        std::pair{"phs_orgur3", std::vector<Pair>(std::begin(kOrg3), std::end(kOrg3))}}) {
    Inserter org(db_, QStringLiteral("INSERT INTO %1 VALUES (:p1, :p2)").arg(QLatin1String(table)));
    for (const auto& [code, text] : rows) {
      if (auto e = org.row({s(code), s(text)})) return e;
    }
  }

  // These maps hold the row IDs already inserted, so each compartment, subcompartment and stand
  // gets one row however many groups share it. `seen` skips a repeated group before any random
  // draw.
  std::map<int, int64_t> compartments;
  std::map<std::pair<int, QString>, int64_t> subCompartments;
  std::map<std::tuple<int, QString, QString>, int64_t> stands;
  std::set<std::tuple<int, QString, QString, QString>> seen;
  for (const BookStandGroup& g : groups) {
    if (!seen.insert({g.compartment, g.subCompartment, g.stand, g.group}).second) continue;
    auto c = compartments.find(g.compartment);
    if (c == compartments.end()) {
      if (auto e = odd.row({static_cast<int64_t>(g.compartment)})) return e;
      // lastInsertRowId() is read right after the insert, before any other insert can change it.
      c = compartments.emplace(g.compartment, db_.lastInsertRowId()).first;
    }
    auto d = subCompartments.find({g.compartment, g.subCompartment});
    if (d == subCompartments.end()) {
      if (auto e = dil.row({g.subCompartment, c->second})) return e;
      d = subCompartments.emplace(std::pair{g.compartment, g.subCompartment}, db_.lastInsertRowId())
              .first;
    }
    auto p = stands.find({g.compartment, g.subCompartment, g.stand});
    if (p == stands.end()) {
      // Draws an index 0..3 into kOrg3. org3 / 2 maps 0 and 1 to "11" and 2 and 3 to "12", which
      // match the first two digits of the chosen code in kOrg3.
      const int org3 = rng_.range(0, 3);
      // Category "10" is chosen in 90 % of stands, and otherwise one of the other three.
      const Pair& category = rng_.chance(0.9) ? kCategories[0] : kCategories[rng_.range(1, 3)];
      // Elements of a braced list are evaluated left to right, so the random draws here happen in
      // a fixed order and the output stays reproducible. Compartments divisible by 10 get the
      // second region. 85 % of stands get status "0", and the rest get "2" or "31".
      if (auto e = por.row(
              {g.stand, d->second, s(kForestRegions[g.compartment % 10 == 0 ? 1 : 0].first),
               s(kSpecialStatus[rng_.chance(0.85) ? 0 : rng_.range(1, 2)].first),
               QStringLiteral("D"), s(category.first), s(kOrg1[0].first), s(kOrg2[org3 / 2].first),
               s(kOrg3[org3].first), QString::number(rng_.range(100, 999)), QStringLiteral("1")})) {
        return e;
      }
      p = stands
              .emplace(std::tuple{g.compartment, g.subCompartment, g.stand}, db_.lastInsertRowId())
              .first;
      // About 15 % of the stands get a note.
      if (rng_.chance(0.15)) {
        if (auto e = porNote.row({p->second, s(rng_.pick(kStandNotes))})) return e;
      }
    }
    // One forest type is drawn per group. Its first character is stored separately in the LVS
    // column.
    const QString forestType = s(rng_.pick(kForestTypes));
    // The cadastral area cycles through the six entries by compartment number. Every compartment
    // divisible by 7 gets the second municipality.
    const auto& ku =
        kCadastralAreas[static_cast<size_t>(g.compartment) % std::size(kCadastralAreas)];
    const auto& orp = kMunicipalities[g.compartment % 7 == 0 ? 1 : 0];
    if (auto e = ps.row({g.group, p->second, round2(g.areaHa), forestType, forestType.left(1),
                         QString::number(rng_.range(1, 3)), QString::number(rng_.range(1, 4)),
                         static_cast<int64_t>(ku.first), static_cast<int64_t>(orp.first)})) {
      return e;
    }
    const int64_t groupId = db_.lastInsertRowId();
    if (rng_.chance(0.2)) {
      if (auto e = psNote.row({groupId, s(rng_.pick(kGroupNotes))})) return e;
    }

    // The main storey, and under a quarter of the older groups a young one.
    const int age = rng_.range(3, 145);
    // Site is the height in m at age 100, as grow() uses it.
    const int site = rng_.range(22, 36);
    const Mixture& mixture = rng_.pick(kMixtures);
    // Only groups older than 60 can get a second storey. The main storey then takes 60–90 % of the
    // area, and the young one takes the rest.
    const bool twoStoreys = age > 60 && rng_.chance(0.3);
    const double mainShare = twoStoreys ? rng_.uniform(0.6, 0.9) : 1.0;
    if (auto e = storey(groupId, QStringLiteral("1"), g.areaHa * mainShare, age, site,
                        rng_.range(6, 11), mixture, false)) {
      return e;
    }
    if (twoStoreys) {
      // The young storey uses mixture 1 (SM, JD, BK) or mixture 3 (led by BK). Its age is 5..30
      // and its stocking 4..9.
      const Mixture& under = kMixtures[rng_.chance(0.5) ? 1 : 3];
      if (auto e = storey(groupId, QStringLiteral("2"), g.areaHa * (1.0 - mainShare),
                          rng_.range(5, 30), site, rng_.range(4, 9), under, true)) {
        return e;
      }
    }
  }
  return std::nullopt;
}

// Writes one storey row, its species rows, and the proposals that follow from age and species.
// Stocking is in tenths, which storey() divides by 10 to give a fraction of full stock.
std::optional<SqlError> UnitWriter::storey(int64_t groupId, const QString& name, double area,
                                           int age, int site, int stocking, const Mixture& mixture,
                                           bool young) {
  // Mixtures led by BK or DB get rotation 130 and renewal 40. All others get 110 and 30, so
  // regeneration starts at age 90 or at age 80.
  const int rotation =
      mixture.codes[0] == QStringView(u"BK") || mixture.codes[0] == QStringView(u"DB") ? 130 : 110;
  const int renewal = rotation >= 130 ? 40 : 30;
  const QString hs = QString::number(rng_.pick(std::array{41, 43, 45, 47, 53}));
  // The renewal period is NULL for the young storey. The last column is 100 in 80 % of storeys,
  // and 50 otherwise.
  if (auto e = etaz_->row({groupId, name, round2(area), hs, static_cast<int64_t>(age),
                           static_cast<int64_t>(stocking), static_cast<int64_t>(rotation),
                           young ? SqlValue() : SqlValue(static_cast<int64_t>(renewal)),
                           static_cast<int64_t>(rng_.range(15, 35)),
                           static_cast<int64_t>(rng_.chance(0.8) ? 100 : 50)})) {
    return e;
  }
  const int64_t storeyId = db_.lastInsertRowId();

  // Shares in tens of per cent, following the mixture's weights; a species
  // of weight 1 is left out now and then.
  std::vector<std::pair<QString, int>> species;
  // The first code is never skipped, so `species` is never empty.
  int total = 0;
  for (size_t i = 0; i < mixture.codes.size() && mixture.codes[i] != nullptr; ++i) {
    if (i > 0 && mixture.weights[i] == 1 && rng_.chance(0.3)) continue;
    species.emplace_back(s(mixture.codes[i]), mixture.weights[i] * 10);
    total += mixture.weights[i] * 10;
  }
  // The first species takes whatever the skipped species leave over. For example, mixture {SM 7,
  // BO 1, MD 1, BK 1} with MD skipped gives SM 80, BO 10 and BK 10.
  species.front().second += 100 - total;

  // Cleaning in young stands.
  if (age >= 8 && age <= 25 && rng_.chance(0.5)) {
    // The cleaning proposal, kind 21, covers the whole storey area under species "000", with no
    // volume or percentage.
    if (auto e = navrh_->row({storeyId, QStringLiteral("000"), int64_t{21}, round2(area),
                              std::monostate{}, static_cast<int64_t>(rng_.range(1, 3)),
                              std::monostate{}})) {
      return e;
    }
  }
  // Thinning applies at ages 26..89. Regeneration never applies to a young storey, whatever its
  // age.
  const bool thinning = age > 25 && age < 90;
  const bool regeneration = age >= rotation - renewal && !young;
  for (const auto& [code, share] : species) {
    // BK and DB grow as on a site 4 m poorer.
    const Growth g = grow(age, site + (code == u"BK" || code == u"DB" ? -4 : 0), rng_);
    // Full stock per hectare is 0.75 × h², scaled by stocking / 10 and share / 100. For example, h
    // = 21, stocking 8 and share 70 give 185 per ha, which over 2.5 ha gives 463.
    const double fullStock = 0.75 * g.height * g.height;
    const double perHa = fullStock * stocking / 10.0 * share / 100.0;
    const int64_t stockHa = std::llround(perHa);
    const int64_t stockTotal = std::llround(perHa * area);
    const QString processed = rng_.chance(0.03) ? QStringLiteral("Z") : QString();
    // Site class uses the site before the BK/DB adjustment. Sites 22..36 give classes 5 down to 1.
    // For example, 36 gives 1 and 22 gives 1 + 14/3 = 5.
    const int siteClass = std::clamp(1 + (36 - site) / 3, 1, 6);
    // The diameter is NULL when grow() left it at 0, that is, for heights below 3 m.
    if (auto e = drevina_->row(
            {storeyId, code, static_cast<int64_t>(share),
             g.diameter > 0 ? SqlValue(static_cast<int64_t>(g.diameter)) : SqlValue(),
             static_cast<int64_t>(g.height), static_cast<int64_t>(site),
             static_cast<int64_t>(siteClass), s(rng_.pick(std::array{u"A", u"B", u"B", u"C"})),
             rng_.chance(0.1) ? SqlValue(QStringLiteral("1")) : SqlValue(),
             static_cast<int64_t>(rng_.chance(0.15) ? rng_.range(1, 4) : 0),
             processed.isEmpty() ? SqlValue() : SqlValue(processed), stockHa, stockTotal})) {
      return e;
    }
    const int64_t speciesId = db_.lastInsertRowId();
    // About 12 % of the species get a damage row, with a degree of 10..60 in steps of 5.
    if (rng_.chance(0.12)) {
      if (auto e = poskoz_->row({speciesId, s(rng_.pick(kDamageKinds)),
                                 static_cast<int64_t>(5 * rng_.range(2, 12))})) {
        return e;
      }
    }
    // The thinning proposal, kind 11, is made for species with at least 20 %. Its area is the
    // species' share of the storey, and its volume is 8 % of the species' total stock.
    if (thinning && share >= 20) {
      if (auto e = navrh_->row(
              {storeyId, code, int64_t{11}, round2(area * share / 100.0),
               static_cast<int64_t>(std::llround(static_cast<double>(stockTotal) * 0.08)),
               static_cast<int64_t>(rng_.range(1, 3)), std::monostate{}})) {
        return e;
      }
    }
    // The regeneration felling, kind 10, covers 30 % of the species' share of the area and removes
    // 30 % of its stock.
    if (regeneration && share >= 10) {
      if (auto e = navrh_->row(
              {storeyId, code, int64_t{10}, round2(area * 0.3 * share / 100.0),
               static_cast<int64_t>(std::llround(static_cast<double>(stockTotal) * 0.3)),
               std::monostate{}, std::monostate{}})) {
        return e;
      }
    }
  }
  // The planting percentages add up to 100 either way: 60 + 30 + 10, or 60 + 25 + 10 + 5 when the
  // BK entry of kind 3 is included.
  if (regeneration) {
    // Planting after the regeneration felling; beech now and then in two
    // proposals (first planting and its repetition).
    const double cleared = area * 0.3;
    const bool repeated = rng_.chance(0.4);
    const std::array<std::tuple<const char16_t*, int, int>, 4> plan = {
        {{u"SM", 1, 60}, {u"BK", 1, repeated ? 25 : 30}, {u"JD", 1, 10}, {u"BK", 3, 5}}};
    for (const auto& [code, kind, percent] : plan) {
      if (kind == 3 && !repeated) continue;
      if (auto e = navrh_->row({storeyId, s(code), static_cast<int64_t>(kind),
                                round2(cleared * percent / 100.0), std::monostate{},
                                std::monostate{}, static_cast<int64_t>(percent)})) {
        return e;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// The directory must already exist, since it is not created here. The order is unit database, then
// code lists, then volume tables. ok is set only when all three succeed.
BookDataResult writeBookData(const QString& directory, const std::vector<BookStandGroup>& groups,
                             const BookUnit& unit) {
  BookDataResult result;
  const QDir dir(directory);
  if (!dir.exists()) {
    result.error = QStringLiteral("%1: no such directory").arg(directory);
    return result;
  }
  const QString unitPath = dir.filePath(bookDatabaseName(unit));
  {
    // The block scope makes the DatabaseFile destructor remove the temporary file before the next
    // database is built.
    DatabaseFile file(unitPath);
    if (auto e = file.open()) {
      result.error = e->message;
      return result;
    }
    UnitWriter writer(file.db(), unit);
    if (auto e = writer.write(groups, unit)) {
      result.error = e->message;
      return result;
    }
    if (!file.finish(result.error)) return result;
    result.files << unitPath;
  }
  const QString codeListPath = dir.filePath(QStringLiteral("ciselniky.s3db"));
  if (!writeCodeLists(codeListPath, result.error)) return result;
  result.files << codeListPath;
  // Volume table files are added even if a later one fails, so result.files lists everything that
  // was written.
  BookDataResult tables = writeVolumeTables(directory);
  result.files << tables.files;
  if (!tables.ok) {
    result.error = tables.error;
    return result;
  }
  result.ok = true;
  return result;
}

std::vector<BookStandGroup> sampleStandGroups(int count, uint64_t seed) {
  Rng rng(seed);
  std::vector<BookStandGroup> groups;
  groups.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int compartment = 1; static_cast<int>(groups.size()) < count; ++compartment) {
    const int subCompartments = rng.range(2, 6);
    for (int d = 0; d < subCompartments && static_cast<int>(groups.size()) < count; ++d) {
      const QString dil = QString(QChar(u'a' + d));
      const int stands = rng.range(1, 3);
      for (int p = 1; p <= stands && static_cast<int>(groups.size()) < count; ++p) {
        const int psk = rng.range(1, 4);
        for (int k = 1; k <= psk && static_cast<int>(groups.size()) < count; ++k) {
          groups.push_back({compartment, dil, QString::number(p), QString::number(k),
                            round2(rng.uniform(0.3, 6.0))});
        }
      }
    }
  }
  return groups;
}

}  // namespace velmo::demo
