// Volume tables: the expected volumes are worked out here from the fixture's
// own numbers (q = V / H / D² · 10000 at a grid point, bilinear weights by
// hand), never by calling the code under test.

#include "records/VolumeTables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <map>

namespace velmo::test {
namespace {

constexpr double kPi = 3.141592653589793;

// q of a grid point from a table value in hundredths of m³.
double q(double hundredths, double D, double H) {
  return hundredths / 100.0 / H / D / D * 10000.0;
}
double volume(double qValue, double d, double h) {
  return qValue * d * d * h / 10000.0;
}

using Files = std::map<QString, QString>;

TObjemoveTabulky::FileSource fromMap(const Files& files) {
  return [files](const QString& name) -> std::optional<QString> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

// Table T: the first row starts one column after the header's first height
// and ends early, the last row starts late; form heights from 12 m.
const Files kFixture = {
    {QStringLiteral("ULT_Dreviny.txt"),
     QStringLiteral("SM=T\nBK = T\r\nJD=JD\nBO=BO\nXX=NOTLISTED\nGG=G\n\nno equals sign\n")},
    {QStringLiteral("HT_VV.txt"), QStringLiteral("tab\t10\t12\t14\t16\t18\n"
                                                 "T\t\t700\t820\t950\t1050\n"
                                                 "JD_41\n"
                                                 "JD_81\n"
                                                 "JD_121\n"
                                                 "BO_41\n"
                                                 "BO_81\n"
                                                 "G\n"
                                                 "MISSING\n"
                                                 "H\n"
                                                 "../escape\n")},
    {QStringLiteral("HT_T.txt"), QStringLiteral("D\\H\t10\t12\t14\t16\r\n"
                                                "20\t\t14\t18\t\r\n"
                                                "\r\n"
                                                "24\t15\t20\t25\t30\r\n"
                                                "28\t\t28\t34\t40\r\n")},
    // One row, one column each: distinct volumes tell which table was used.
    {QStringLiteral("HT_JD_41.txt"), QStringLiteral("D\\H\t20\n30\t60\n")},
    {QStringLiteral("HT_JD_81.txt"), QStringLiteral("D\\H\t20\n30\t70\n")},
    {QStringLiteral("HT_JD_121.txt"), QStringLiteral("D\\H\t20\n30\t80\n")},
    {QStringLiteral("HT_BO_41.txt"), QStringLiteral("D\\H\t20\n30\t50\n")},
    {QStringLiteral("HT_BO_81.txt"), QStringLiteral("D\\H\t20\n30\t55\n")},
    // A gap inside a row and a cell that is not a number.
    {QStringLiteral("HT_G.txt"), QStringLiteral("D\\H\t10\t12\t14\t16\n"
                                                "20\t10\t\t30\t40\n"
                                                "24\t15\tx\t25\t30\n")},
    // A header height that is not a number.
    {QStringLiteral("HT_H.txt"), QStringLiteral("D\\H\t10\tabc\t14\n20\t10\t20\t30\n")},
    {QStringLiteral("HT_../escape.txt"), QStringLiteral("D\\H\t10\n20\t10\n")},
};

class VolumeTables : public ::testing::Test {
 protected:
  void SetUp() override { problems_ = tables_.nactiTabulky(fromMap(kFixture)); }
  double objem(const QString& table, double d, double h, int* status = nullptr) const {
    return tables_.VratObjemULT(table, d, h, status);
  }
  TObjemoveTabulky tables_;
  QStringList problems_;
};

TEST_F(VolumeTables, LoadsTablesNamedInTheFormHeightFileInFileOrder) {
  QStringList names;
  for (const TDrevinaULT& t : tables_.Tabulky()) names << t.Nazev;
  EXPECT_EQ(names,
            (QStringList{"T", "JD_41", "JD_81", "JD_121", "BO_41", "BO_81", "G", "MISSING", "H"}));
  EXPECT_EQ(tables_.IndexDrevinyULT(QStringLiteral("G")), 6);
  EXPECT_EQ(tables_.IndexDrevinyULT(QStringLiteral("t")), -1);  // exact name only
  EXPECT_TRUE(problems_.join(u'\n').contains(QStringLiteral("../escape")));

  const TDrevinaULT& t = tables_.Tabulky()[0];
  EXPECT_EQ(t.PrvniTloustka, 20);
  EXPECT_EQ(t.KrokTloustky, 4);
  EXPECT_EQ(t.PosledniTloustka, 28);
  EXPECT_EQ(t.PocatekVysek, 10);
  EXPECT_EQ(t.KrokVysky, 2);
  EXPECT_EQ(t.NejnizsiVyska, 12);  // the first row's lowest filled height
  EXPECT_EQ(t.NejvyssiVyska, 16);
  ASSERT_EQ(t.Tloustky.size(), 3u);
  const TTloustka& first = t.Tloustky[0];
  EXPECT_EQ(first.PrvniSloupec, 1);
  EXPECT_EQ(first.PosledniSloupec, 2);
  EXPECT_EQ(first.KrokVysky, 2);
  EXPECT_EQ(first.Hodnoty, (std::vector<double>{kEmptyBefore, 0.14, 0.18, kEmptyAfter}));
  EXPECT_EQ(t.Vytvarnice.PrvniSloupec, 1);
  EXPECT_EQ(t.Vytvarnice.PosledniSloupec, 4);
  EXPECT_EQ(t.Vytvarnice.NejnizsiVyska, 12);
  EXPECT_EQ(t.Vytvarnice.NejvyssiVyska, 18);
  EXPECT_EQ(t.VekOd, 0);
  EXPECT_EQ(tables_.Tabulky()[1].VekDo, 80);
  EXPECT_EQ(tables_.Tabulky()[2].VekOd, 81);
  EXPECT_EQ(tables_.Tabulky()[3].VekOd, 121);
}

TEST_F(VolumeTables, InterpolatesBilinearlyAndClampsToTheFilledCells) {
  struct Case {
    const char* what;
    double d, h;
    double expected;
  };
  const Case cases[] = {
      // On grid points the volume is the table's own (columns counted from
      // the header's first height, not from the first row's).
      {"grid point", 24, 12, 0.20},
      {"grid point, last row", 28, 16, 0.40},
      {"inside a cell: four equal weights", 22, 11,
       volume((q(14, 20, 12) + q(14, 20, 12) + q(15, 24, 10) + q(20, 24, 12)) / 4, 22, 11)},
      {"diameter on the grid: only the d1 row counts", 24, 13,
       volume((q(20, 24, 12) + q(25, 24, 14)) / 2, 24, 13)},
      {"height above the row's highest filled one", 20, 15,
       volume((q(18, 20, 14) + q(18, 20, 14)) / 2, 20, 15)},
      {"height below the row's lowest filled one", 28, 10, volume(q(28, 28, 12), 28, 10)},
      {"diameter below the first row", 10, 12, volume(q(14, 20, 12), 10, 12)},
      {"above the last diameter: form heights", 30, 14,
       volume((q(34, 28, 14) + 820 / 100.0 * kPi / 4 / 14) / 2, 30, 14)},
      {"far above: form heights only", 40, 14, volume(8.20 * kPi / 4 / 14, 40, 14)},
      {"form heights clamped to the highest", 40, 25, volume(10.50 * kPi / 4 / 18, 40, 25)},
      {"form heights clamped to the lowest", 40, 8, volume(7.00 * kPi / 4 / 12, 40, 8)},
  };
  for (const Case& c : cases) {
    int status = 99;
    EXPECT_NEAR(objem(QStringLiteral("T"), c.d, c.h, &status), c.expected, 1e-12) << c.what;
    EXPECT_EQ(status, 0) << c.what;
  }
  // The species code goes through ULT_Dreviny.txt (blanks around "=" ignored).
  EXPECT_DOUBLE_EQ(tables_.VratObjem(QStringLiteral("BK"), 24, 12, 50), 0.20);
  EXPECT_DOUBLE_EQ(tables_.VratVytvarnici(QStringLiteral("T"), 24, 12), q(20, 24, 12));
}

TEST_F(VolumeTables, FirAndPineTablesAreChosenByAge) {
  struct Case {
    const char* code;
    int age;
    const char* table;
    double volume;
  };
  const Case cases[] = {{"JD", 0, "JD_41", 0.60},    {"JD", 80, "JD_41", 0.60},
                        {"JD", 81, "JD_81", 0.70},   {"JD", 120, "JD_81", 0.70},
                        {"JD", 121, "JD_121", 0.80}, {"BO", 80, "BO_41", 0.50},
                        {"BO", 81, "BO_81", 0.55},   {"SM", 200, "T", 0.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(tables_.NazevTabulky(QString::fromLatin1(c.code), c.age),
              QString::fromLatin1(c.table))
        << c.code << " " << c.age;
    if (c.volume > 0) {
      // One row and one column: read at the grid point, no division by a
      // zero step.
      EXPECT_NEAR(tables_.VratObjem(QString::fromLatin1(c.code), 30, 20, c.age), c.volume, 1e-12);
    }
  }
}

TEST_F(VolumeTables, DegenerateTablesAndGapsNeverReadMarkersAsVolumes) {
  // One row, one column: off the grid point the single value is used with
  // the clamped height; above the only diameter without form heights the
  // table's edge stays the estimate.
  EXPECT_NEAR(tables_.VratObjem(QStringLiteral("JD"), 25, 10, 50), volume(q(60, 30, 20), 25, 10),
              1e-12);
  EXPECT_NEAR(tables_.VratObjem(QStringLiteral("JD"), 33, 20, 50), volume(q(60, 30, 20), 33, 20),
              1e-12);
  // A gap inside a row: the nearest filled cell (the lower one on a tie),
  // with its own height.
  EXPECT_NEAR(objem(QStringLiteral("G"), 20, 12), volume(q(10, 20, 10), 20, 12), 1e-12);
  // "x" is a cell that is not a whole number: volume 0, a value, not a gap.
  EXPECT_NEAR(objem(QStringLiteral("G"), 24, 12), 0.0, 1e-12);
  // A header height that is not a number is -1: the height grid has no
  // usable step, and nothing divides by it.
  EXPECT_EQ(tables_.Tabulky()[8].Vysky, (std::vector<double>{10, -1, 14}));
  int status = 99;
  const double v = objem(QStringLiteral("H"), 20, 12, &status);
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_GE(v, 0.0);
  EXPECT_EQ(status, 0);
}

TEST_F(VolumeTables, UnknownSpeciesMissingTablesAndBadInputGiveZeroWithStatus) {
  struct Case {
    const char* what;
    const char* code;
    double d, h;
  };
  const Case cases[] = {
      {"species not listed", "ZZ", 24, 12},      {"table not in HT_VV.txt", "XX", 24, 12},
      {"table file missing", "MISSING", 24, 12}, {"diameter zero", "SM", 0, 12},
      {"negative height", "SM", 24, -1},         {"not a number", "SM", std::nan(""), 12},
      {"infinite", "SM", 24, INFINITY}};
  for (const Case& c : cases) {
    int status = 0;
    const QString code = QString::fromLatin1(c.code);
    const double v = code == u"MISSING" ? tables_.VratObjemULT(code, c.d, c.h, &status)
                                        : tables_.VratObjem(code, c.d, c.h, 50, &status);
    EXPECT_EQ(v, 0.0) << c.what;
    EXPECT_EQ(status, -1) << c.what;
  }
  int status = 0;
  EXPECT_EQ(tables_.VratVytvarnici(QStringLiteral("NOTLISTED"), 24, 12, &status), 0.0);
  EXPECT_EQ(status, -1);
}

TEST(VolumeTablesFiles, MissingFilesMeanNoTablesNotAFailure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TObjemoveTabulky tables;
  const QStringList problems = tables.nactiTabulky(dir.path());
  EXPECT_TRUE(tables.Tabulky().empty());
  EXPECT_FALSE(problems.isEmpty());
  int status = 0;
  EXPECT_EQ(tables.VratObjem(QStringLiteral("SM"), 30, 25, 80, &status), 0.0);
  EXPECT_EQ(status, -1);

  // The same fixture from files; a reload replaces what was loaded.
  for (const auto& [name, text] : kFixture) {
    if (name.contains(u'/')) continue;
    QFile f(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
  tables.nactiTabulky(dir.path());
  EXPECT_EQ(tables.Tabulky().size(), 9u);
  EXPECT_NEAR(tables.VratObjem(QStringLiteral("SM"), 24, 12, 80), 0.20, 1e-12);
  QFile::remove(QDir(dir.path()).filePath(QStringLiteral("HT_VV.txt")));
  tables.nactiTabulky(dir.path());
  EXPECT_TRUE(tables.Tabulky().empty());
}

TEST(VolumeTablesRounding, HalvesGoToEven) {
  EXPECT_EQ(roundHalfEven(0.5), 0.0);
  EXPECT_EQ(roundHalfEven(1.5), 2.0);
  EXPECT_EQ(roundHalfEven(2.5), 2.0);
  EXPECT_EQ(roundHalfEven(-0.5), -0.0);
  EXPECT_EQ(roundHalfEven(-1.5), -2.0);
  EXPECT_EQ(roundHalfEven(209.0907), 209.0);
  EXPECT_EQ(roundHalfEven(199.9988), 200.0);
}

}  // namespace
}  // namespace velmo::test
