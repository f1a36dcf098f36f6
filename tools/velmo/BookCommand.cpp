/*
 * Reads the management-book sheet of one stand group from a unit database and prints it as plain
 * text. bookCommand removes an optional --tables DIR pair, takes the unit and the plan year from
 * the file name, loads volume tables from that directory or from the database's own, and calls
 * THospKniha::zobrazHKZeSouboru. Messages the sheet carries go to stderr whatever the outcome.
 * printSheet prints the header fields as aligned label and value lines, then each storey's rows
 * and total, keeping only columns that hold text in some row so the table fits a terminal.
 */
#include "BookCommand.h"

#include "Output.h"

#include "records/ManagementBook.h"
#include "records/VolumeTables.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdio>

namespace velmo::cli {

namespace {

// Short headings of the grid columns for a terminal.
constexpr std::array<const char16_t*, hk::kColumns> kShort = {
    u"Dřev.",    u"Zast.%",  u"Tl.cm",  u"Výš.m", u"V.kmen",  u"Bon.a",     u"Bon.r",
    u"Fen.",     u"Pošk.",   u"Pošk.%", u"Imise", u"Zás./ha", u"Souše",     u"Zás.celk",
    u"TV nal.",  u"TV ha",   u"TV m3",  u"TO ha", u"TO m3",   u"Proř.nal.", u"Proř.ha",
    u"Zal.druh", u"Zal.dř.", u"Zal.%",  u"Zal.ha"};

QString padded(const QString& text, qsizetype width, bool right) {
  return right ? text.rightJustified(width) : text.leftJustified(width);
}

void printSheet(const THospodarskaKniha& sheet) {
  QString out;
  // The label width is measured over all header fields, including those skipped below for empty
  // text, so every value starts in the same column.
  qsizetype labelWidth = 0;
  for (const THKPole& f : sheet.Hlavicka) {
    labelWidth = std::max(labelWidth, f.Popis.trimmed().size());
  }
  for (const THKPole& f : sheet.Hlavicka) {
    if (f.Text.isEmpty()) continue;
    QString text = f.Text;
    // A multi-line header value is joined with "; " so each field stays on one output line.
    text.replace(u'\n', QStringLiteral("; "));
    out += padded(f.Popis.trimmed(), labelWidth + 1, false) + u' ' + text + u'\n';
  }

  // Every row of the sheet with its caption; only columns holding a value
  // somewhere are printed.
  struct Line {
    QString caption;
    // Points into sheet, which outlives lines, so the stored rows stay valid while lines grows.
    const THKRadek* row;
  };
  std::vector<Line> lines;
  for (const THKEtaz& storey : sheet.Etaze) {
    for (const THKRadek& row : storey.Radky) lines.push_back({QString(), &row});
    lines.push_back({QStringLiteral("celkem"), &storey.Celkem});
  }
  if (sheet.CelkemPS) lines.push_back({QStringLiteral("PSK celkem"), &*sheet.CelkemPS});
  std::vector<int> columns;
  std::vector<qsizetype> widths;
  // A column's width is the widest of its short heading and every cell across all storeys and
  // totals; e.g. heading "Tl.cm" (5) with cells "32" and "128" gives 5.
  for (int c = 0; c < hk::kColumns; ++c) {
    qsizetype width = QStringView(kShort[static_cast<size_t>(c)]).size();
    bool used = false;
    for (const Line& l : lines) {
      const QString& t = l.row->S[static_cast<size_t>(c)].Text;
      if (!t.isEmpty()) used = true;
      width = std::max(width, t.size());
    }
    // The species column also holds the captions, so "PSK celkem" (10 characters) sets its width
    // when that is the widest; it is kept even if no row has a species, because the totals need
    // it.
    if (c == hk::kDrevina) {
      for (const Line& l : lines) width = std::max(width, l.caption.size());
    }
    if (used || c == hk::kDrevina) {
      columns.push_back(c);
      widths.push_back(width);
    }
  }
  auto tableLine = [&](auto cellText) {
    QString line;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) line += QStringLiteral("  ");
      // Every column but the species one is right-justified, so numbers line up on their last
      // digit.
      line += padded(cellText(columns[i]), widths[i], columns[i] != hk::kDrevina);
    }
    while (line.endsWith(u' ')) line.chop(1);
    return line + u'\n';
  };
  for (const THKEtaz& storey : sheet.Etaze) {
    out +=
        QStringLiteral("\nEtáž %1: plocha %2, HS %3, věk %4, zakm. %5, obm./obn.doba %6/%7, MZD %8")
            .arg(storey.ETAZ, storey.ETAZ_PS, storey.HS, storey.VEK, storey.ZAKM, storey.OBMYTI,
                 storey.OBN_DOBA, storey.MZD) +
        u'\n';
    // The heading row reuses the same layout as the data rows, so headings sit over their columns.
    out += tableLine([](int c) { return QString::fromUtf16(kShort[static_cast<size_t>(c)]); });
    for (const THKRadek& row : storey.Radky) {
      out += tableLine([&](int c) { return row.S[static_cast<size_t>(c)].Text; });
    }
    out += tableLine([&](int c) {
      return c == hk::kDrevina ? QStringLiteral("celkem")
                               : storey.Celkem.S[static_cast<size_t>(c)].Text;
    });
  }
  // The whole-group total is printed only when the sheet has one.
  if (sheet.CelkemPS) {
    out += u'\n';
    out += tableLine([&](int c) {
      return c == hk::kDrevina ? QStringLiteral("PSK celkem")
                               : sheet.CelkemPS->S[static_cast<size_t>(c)].Text;
    });
  }
  printOut(out);
}

}  // namespace

int bookCommand(const QStringList& argsIn) {
  QStringList args = argsIn;
  QString tablesDir;
  // --tables may stand anywhere; after its pair is removed, the remaining five positional
  // arguments must be DB ODD DIL POR PSK. Only the first occurrence is removed.
  const qsizetype option = args.indexOf(QStringLiteral("--tables"));
  if (option >= 0) {
    if (option + 1 >= args.size())
      return usageError(QStringLiteral("book: --tables needs a directory"));
    tablesDir = args[option + 1];
    args.remove(option, 2);
  }
  if (args.size() != 5) return usageError(QStringLiteral("book: expected DB ODD DIL POR PSK"));
  const QFileInfo db(args[0]);
  if (!db.isFile()) {
    printError(QStringLiteral("book: %1: no such database").arg(args[0]));
    return 1;
  }
  // The unit and the plan year are in the file name; a database named
  // otherwise describes its unit in its own "lhc" table.
  static const QRegularExpression name(QStringLiteral("^LHC_(.+)_([0-9]{4})\\.s3db$"),
                                       QRegularExpression::CaseInsensitiveOption);
  // E.g. "LHC_216901_2019.s3db" gives unit "216901" and year "2019", in any letter case; any other
  // name leaves both empty.
  const QRegularExpressionMatch m = name.match(db.fileName());
  const QString unit = m.hasMatch() ? m.captured(1) : QString();
  const QString year = m.hasMatch() ? m.captured(2) : QString();

  TObjemoveTabulky tables;
  // Without --tables the volume tables are looked for beside the database.
  tables.nactiTabulky(tablesDir.isEmpty() ? db.absolutePath() : tablesDir);
  const THKVysledek result = THospKniha::zobrazHKZeSouboru(db.filePath(), unit, year, args[1],
                                                           args[2], args[3], args[4], &tables);
  for (const QString& message : result.List.Zpravy) {
    std::fprintf(stderr, "warning: %s\n", message.toUtf8().constData());
  }
  // Exit statuses: 0 when the sheet was printed, 3 when the stand group was not found, 1 for any
  // error, reported with result.Chyba.
  switch (result.Stav) {
    case THKVysledek::TStav::Hotovo:
      printSheet(result.List);
      return 0;
    case THKVysledek::TStav::Nenalezeno:
      printError(QStringLiteral("book: stand group %1 %2 %3 %4 not found in %5")
                     .arg(args[1], args[2], args[3], args[4], args[0]));
      return 3;
    case THKVysledek::TStav::Chyba:
      break;
  }
  printError(QStringLiteral("book: %1").arg(result.Chyba));
  return 1;
}

}  // namespace velmo::cli
