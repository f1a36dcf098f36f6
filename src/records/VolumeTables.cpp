#include "records/VolumeTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace velmo {

namespace {

constexpr double kPi = 3.141592653589793;
// Whole numbers beyond this are not taken as cell values: no volume table
// holds them, and squaring them must stay finite.
constexpr double kLargestCell = 1e9;

// Age limits of the tables split by age.
struct AgeRange {
  const char16_t* name;
  int from;
  int to;
};
constexpr AgeRange kAgeRanges[] = {
    {u"JD_41", 0, 80},
    {u"JD_81", 81, 120},
    {u"JD_121", 121, std::numeric_limits<int>::max()},
    {u"BO_41", 0, 80},
    {u"BO_81", 81, std::numeric_limits<int>::max()},
};

// A cell as a whole number; nullopt when it is not one.
std::optional<double> wholeNumber(QStringView cell) {
  const QStringView t = cell.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  // Compared as doubles on purpose: any value that matters is far below 2^53.
  const auto value = static_cast<double>(v);
  if (value > kLargestCell || value < -kLargestCell) return std::nullopt;
  return value;
}

// The lines of a text without blank ones, the line ends of any system.
std::vector<QStringView> contentLines(const QString& text) {
  std::vector<QStringView> lines;
  for (QStringView line : QStringView(text).tokenize(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    if (!line.trimmed().isEmpty()) lines.push_back(line);
  }
  return lines;
}

std::vector<QStringView> cells(QStringView line) {
  std::vector<QStringView> out;
  for (QStringView cell : line.tokenize(u'\t')) out.push_back(cell);
  return out;
}

// The heights of a header line: every cell after the first; -1 for a cell
// that is not a whole number.
std::vector<double> headerHeights(QStringView line) {
  std::vector<double> heights;
  const std::vector<QStringView> c = cells(line);
  for (size_t i = 1; i < c.size(); ++i) heights.push_back(wholeNumber(c[i]).value_or(-1.0));
  return heights;
}

// The values of a line over the header's columns: value / 100, 0 for a cell
// that is not a whole number, the empty-cell markers for empty cells. Cells
// beyond the header are ignored; a short line simply ends early (no padding,
// so memory follows the file's size).
TRadekHodnot rowValues(const std::vector<QStringView>& lineCells,
                       const std::vector<double>& heights) {
  TRadekHodnot row;
  const size_t n = std::min(lineCells.size() > 0 ? lineCells.size() - 1 : 0, heights.size());
  row.Hodnoty.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const QStringView cell = lineCells[i + 1].trimmed();
    if (cell.isEmpty()) {
      row.Hodnoty.push_back(row.PrvniSloupec < 0 ? kEmptyBefore : kEmptyAfter);
      continue;
    }
    row.Hodnoty.push_back(wholeNumber(cell).value_or(0.0) / 100.0);
    if (row.PrvniSloupec < 0) row.PrvniSloupec = static_cast<int>(i);
    row.PosledniSloupec = static_cast<int>(i);
  }
  if (row.MaHodnoty()) {
    const auto first = static_cast<size_t>(row.PrvniSloupec);
    row.NejnizsiVyska = heights[first];
    row.NejvyssiVyska = heights[static_cast<size_t>(row.PosledniSloupec)];
    row.KrokVysky = first + 1 < heights.size() ? heights[first + 1] - heights[first] : 0.0;
  }
  return row;
}

// Origin and step of a header's heights.
void heightGrid(const std::vector<double>& heights, double& origin, double& step) {
  origin = heights.empty() ? 0.0 : heights[0];
  step = heights.size() > 1 ? heights[1] - heights[0] : 0.0;
}

// The nearest whole index to x within [lo, hi] (halves to even); lo for NaN.
int indexNear(double x, int lo, int hi) {
  if (!(x > lo)) return lo;
  if (x >= hi) return hi;
  return static_cast<int>(roundHalfEven(x));
}

// The filled column nearest to c within the row's filled range (the lower
// one on a tie), so a gap inside a row is never read as a value.
int nearestFilled(const TRadekHodnot& row, int c) {
  c = std::clamp(c, row.PrvniSloupec, row.PosledniSloupec);
  for (int k = 0; k <= row.PosledniSloupec - row.PrvniSloupec; ++k) {
    if (c - k >= row.PrvniSloupec && row.Hodnota(c - k) >= 0) return c - k;
    if (c + k <= row.PosledniSloupec && row.Hodnota(c + k) >= 0) return c + k;
  }
  return row.PrvniSloupec;
}

// The column of height H in a row and the height the value belongs to:
// clamped to the row's filled heights, gaps replaced by the nearest filled
// cell. Columns count from the header's first height.
int columnOf(const TRadekHodnot& row, const std::vector<double>& heights, double origin,
             double step, double H, double& usedHeight) {
  usedHeight = H;
  if (H < row.NejnizsiVyska) {
    usedHeight = row.NejnizsiVyska;
    return row.PrvniSloupec;
  }
  if (H > row.NejvyssiVyska) {
    usedHeight = row.NejvyssiVyska;
    return row.PosledniSloupec;
  }
  const int c = step > 0 ? indexNear((H - origin) / step, row.PrvniSloupec, row.PosledniSloupec)
                         : row.PrvniSloupec;
  const int filled = nearestFilled(row, c);
  if (filled != c) usedHeight = heights[static_cast<size_t>(filled)];
  return filled;
}

std::optional<QString> readFile(const QString& path, QStringList& problems) {
  QFile file(path);
  if (!file.exists()) {
    problems << QStringLiteral("%1: no such file").arg(path);
    return std::nullopt;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    problems << QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  if (file.size() > TObjemoveTabulky::kMaxFileBytes) {
    problems << QStringLiteral("%1: larger than %2 bytes, skipped")
                    .arg(path)
                    .arg(TObjemoveTabulky::kMaxFileBytes);
    return std::nullopt;
  }
  const QByteArray bytes = file.read(TObjemoveTabulky::kMaxFileBytes);
  return QString::fromUtf8(bytes);
}

// A table name becomes part of a file name: nothing that leaves the
// directory or cannot be a file name.
bool usableAsFileName(const QString& name) {
  if (name.isEmpty() || name.size() > 200 || name.startsWith(u'.')) return false;
  for (QChar c : name) {
    if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|' || c.unicode() < 32) {
      return false;
    }
  }
  return true;
}

}  // namespace

double roundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  const double lower = std::floor(x);
  const double fraction = x - lower;
  if (fraction > 0.5) return lower + 1.0;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// ---- one table --------------------------------------------------------------

double TDrevinaULT::zVytvarnic(double H) const {
  const TRadekHodnot& f = Vytvarnice;
  double usedHeight = H;
  const int k = columnOf(f, VyskyVytvarnic, PocatekVytvarnic, KrokVytvarnic, H, usedHeight);
  const double value = f.Hodnota(k);
  if (value < 0 || !(usedHeight > 0)) return 0.0;
  return value * kPi / 4.0 / usedHeight;
}

double TDrevinaULT::Vytvarnice1(double D, double H) const {
  if (Tloustky.empty()) return 0.0;
  const int last = static_cast<int>(Tloustky.size()) - 1;
  int r = 0;
  bool above = false;
  if (D < PrvniTloustka) {
    D = PrvniTloustka;
  } else if (D > PosledniTloustka) {
    r = last;
    D = PosledniTloustka;
    above = true;
  } else if (KrokTloustky > 0) {
    r = indexNear((D - PrvniTloustka) / KrokTloustky, 0, last);
  }
  // Above the last diameter the form heights know better than the table's
  // edge; without them the edge is the best estimate left.
  if (above && Vytvarnice.MaHodnoty()) return zVytvarnic(H);
  const TTloustka& row = Tloustky[static_cast<size_t>(r)];
  if (!row.MaHodnoty()) return 0.0;
  double usedHeight = H;
  const int c = columnOf(row, Vysky, PocatekVysek, KrokVysky, H, usedHeight);
  const double volume = row.Hodnota(c);
  if (volume < 0 || !(D > 0) || !(usedHeight > 0)) return 0.0;
  return volume / usedHeight / D / D * 10000.0;
}

// ---- loading ------------------------------------------------------------------

QStringList TObjemoveTabulky::nactiTabulky(const QString& directory) {
  const QDir dir(directory);
  QStringList problems;
  QStringList fromFiles =
      nactiTabulky([&](const QString& name) { return readFile(dir.filePath(name), problems); });
  return problems + fromFiles;
}

QStringList TObjemoveTabulky::nactiTabulky(const FileSource& source) {
  tabulky_.clear();
  indexy_.clear();
  dreviny_.clear();
  QStringList problems;

  if (const std::optional<QString> text = source(QStringLiteral("ULT_Dreviny.txt"))) {
    for (QStringView line : contentLines(*text)) {
      const qsizetype eq = line.indexOf(u'=');
      if (eq <= 0) continue;
      const QString code = line.first(eq).trimmed().toString();
      const QString table = line.sliced(eq + 1).trimmed().toString();
      if (!code.isEmpty() && !table.isEmpty() && !dreviny_.contains(code)) {
        dreviny_.insert(code, table);
      }
    }
  }

  const std::optional<QString> formText = source(QStringLiteral("HT_VV.txt"));
  if (!formText) return problems;
  const std::vector<QStringView> formLines = contentLines(*formText);
  if (formLines.empty()) return problems;
  const std::vector<double> formHeights = headerHeights(formLines[0]);
  double formOrigin = 0;
  double formStep = 0;
  heightGrid(formHeights, formOrigin, formStep);
  for (size_t i = 1; i < formLines.size(); ++i) {
    const std::vector<QStringView> c = cells(formLines[i]);
    const QString name = c.empty() ? QString() : c[0].trimmed().toString();
    if (name.isEmpty() || indexy_.contains(name)) continue;
    if (!usableAsFileName(name)) {
      problems << QStringLiteral("HT_VV.txt: table name '%1' cannot name a file").arg(name);
      continue;
    }
    TDrevinaULT table;
    table.Nazev = name;
    table.Soubor = QStringLiteral("HT_") + name + QStringLiteral(".txt");
    for (const AgeRange& range : kAgeRanges) {
      if (name == QStringView(range.name)) {
        table.VekOd = range.from;
        table.VekDo = range.to;
      }
    }
    table.Vytvarnice = rowValues(c, formHeights);
    table.VyskyVytvarnic = formHeights;
    table.PocatekVytvarnic = formOrigin;
    table.KrokVytvarnic = formStep;
    indexy_.insert(name, static_cast<int>(tabulky_.size()));
    tabulky_.push_back(std::move(table));
  }

  for (TDrevinaULT& table : tabulky_) {
    const std::optional<QString> text = source(table.Soubor);
    if (!text) continue;
    const std::vector<QStringView> lines = contentLines(*text);
    if (lines.empty()) {
      problems << QStringLiteral("%1: empty").arg(table.Soubor);
      continue;
    }
    table.Vysky = headerHeights(lines[0]);
    heightGrid(table.Vysky, table.PocatekVysek, table.KrokVysky);
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<QStringView> c = cells(lines[i]);
      TTloustka row;
      static_cast<TRadekHodnot&>(row) = rowValues(c, table.Vysky);
      row.Tloustka = c.empty() ? 0.0 : wholeNumber(c[0]).value_or(0.0);
      table.Tloustky.push_back(std::move(row));
    }
    if (!table.Tloustky.empty()) {
      table.PrvniTloustka = table.Tloustky.front().Tloustka;
      table.PosledniTloustka = table.Tloustky.back().Tloustka;
      table.KrokTloustky =
          table.Tloustky.size() > 1 ? table.Tloustky[1].Tloustka - table.PrvniTloustka : 0.0;
      table.NejnizsiVyska = table.Tloustky.front().NejnizsiVyska;
      table.NejvyssiVyska = table.Tloustky.back().NejvyssiVyska;
    }
    table.Nactena = true;
  }
  return problems;
}

// ---- queries ------------------------------------------------------------------

int TObjemoveTabulky::IndexDrevinyULT(const QString& table) const {
  return indexy_.value(table, -1);
}

QString TObjemoveTabulky::NazevTabulky(const QString& code, int age) const {
  QString table = dreviny_.value(code.trimmed());
  if (table == u"JD") {
    if (age < 81) return QStringLiteral("JD_41");
    if (age > 120) return QStringLiteral("JD_121");
    return QStringLiteral("JD_81");
  }
  if (table == u"BO") return age > 80 ? QStringLiteral("BO_81") : QStringLiteral("BO_41");
  return table;
}

double TObjemoveTabulky::VratObjem(const QString& code, double d, double h, int age,
                                   int* status) const {
  const QString table = NazevTabulky(code, age);
  if (table.isEmpty()) {
    if (status != nullptr) *status = -1;
    return 0.0;
  }
  return VratObjemULT(table, d, h, status);
}

double TObjemoveTabulky::VratObjemULT(const QString& table, double d, double h, int* status) const {
  int s = 0;
  const double q = VratVytvarnici(table, d, h, &s);
  double volume = s == 0 ? q * d * d * h / 10000.0 : 0.0;
  if (!std::isfinite(volume)) {
    volume = 0.0;
    s = -1;
  }
  if (status != nullptr) *status = s;
  return volume;
}

double TObjemoveTabulky::VratVytvarnici(const QString& tableName, double d, double h,
                                        int* status) const {
  const int index = IndexDrevinyULT(tableName);
  const bool usable = index >= 0 && tabulky_[static_cast<size_t>(index)].Nactena &&
                      std::isfinite(d) && std::isfinite(h) && d > 0 && h > 0;
  if (status != nullptr) *status = usable ? 0 : -1;
  if (!usable) return 0.0;
  const TDrevinaULT& t = tabulky_[static_cast<size_t>(index)];

  // Grid cell around (d, h). A table with one row or one column has no
  // second grid line in that direction: it is read at the query's own value.
  double d1 = d;
  double d2 = d;
  double wd1 = 1.0;
  double wd2 = 0.0;
  if (t.KrokTloustky > 0) {
    d1 = std::floor((d - t.PrvniTloustka) / t.KrokTloustky) * t.KrokTloustky + t.PrvniTloustka;
    d2 = d1 + t.KrokTloustky;
    wd1 = (d2 - d) / (d2 - d1);
    wd2 = (d - d1) / (d2 - d1);
  }
  double h1 = h;
  double h2 = h;
  double wh1 = 1.0;
  double wh2 = 0.0;
  if (t.KrokVysky > 0) {
    h1 = std::floor((h - t.PocatekVysek) / t.KrokVysky) * t.KrokVysky + t.PocatekVysek;
    h2 = h1 + t.KrokVysky;
    wh1 = (h2 - h) / (h2 - h1);
    wh2 = (h - h1) / (h2 - h1);
  }
  double q = 0.0;
  if (wd1 != 0 && wh1 != 0) q += t.Vytvarnice1(d1, h1) * wd1 * wh1;
  if (wd1 != 0 && wh2 != 0) q += t.Vytvarnice1(d1, h2) * wd1 * wh2;
  if (wd2 != 0 && wh1 != 0) q += t.Vytvarnice1(d2, h1) * wd2 * wh1;
  if (wd2 != 0 && wh2 != 0) q += t.Vytvarnice1(d2, h2) * wd2 * wh2;
  if (!std::isfinite(q)) {
    if (status != nullptr) *status = -1;
    return 0.0;
  }
  return q;
}

}  // namespace velmo
