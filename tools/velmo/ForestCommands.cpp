/*
 * Implements the demo, locate and export commands over forest models. demo reads its options, runs
 * GenerateDemoProject with a progress callback writing to stderr and summarises the written files
 * and counts. locate and export load a forest model through loadForest, which prints its own
 * errors; locate then builds a stand-group selector with a spatial index and labels one point, one
 * WGS84 position converted to model coordinates, or one point per line of standard input.
 */
#include "ForestCommands.h"

#include "Output.h"

#include "DemoProject.h"
#include "framework/TextUtils.h"
#include "geometry/Wgs84.h"
#include "models/ForestExport.h"
#include "models/ForestSelector.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace velmo::cli {

namespace {

// A number with "." or "," as the decimal separator.
std::optional<double> parseNumber(const QString& text) {
  // The comma is tried only when reading with the decimal point fails, so "12.5" and "12,5" both
  // read as a number.
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (auto v = parseFloat(t, u'.')) return v;
  return parseFloat(t, u',');
}

// "X Y", apart by blanks, or by one comma or semicolon when the numbers
// use the decimal point.
std::optional<TDoubleCoord> parsePoint(const QString& line) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QStringList parts = line.trimmed().split(blanks, Qt::SkipEmptyParts);
  // A single blank-free token is split at commas or semicolons: "100.5,200.25" gives two parts,
  // but "100,5;200,25" gives four and is rejected, so comma decimals need blanks between the
  // numbers.
  if (parts.size() == 1) parts = parts.front().split(QRegularExpression(QStringLiteral("[;,]")));
  if (parts.size() != 2) return std::nullopt;
  const auto x = parseNumber(parts[0]);
  const auto y = parseNumber(parts[1]);
  if (!x || !y) return std::nullopt;
  return TDoubleCoord{*x, *y};
}

QString formatPoint(TDoubleCoord p) {
  return QString::asprintf("%.3f %.3f", p.X, p.Y);
}

// The forest model of a file, or null after reporting why not.
bool loadForest(const QString& path, ForestModelLoadResult& result) {
  if (!QFileInfo::exists(path)) {
    printError(QStringLiteral("%1: no such file").arg(path));
    return false;
  }
  result = LoadForestModel(path);
  for (const QString& w : result.warnings)
    std::fprintf(stderr, "warning: %s\n", w.toUtf8().constData());
  if (!result.ok()) {
    printError(QStringLiteral("%1: %2").arg(path, result.error));
    return false;
  }
  return true;
}

// Stand groups serve both as frames and as reference frames; BuildIndex has to come after these
// settings.
Owned<TForestModelSelector> standGroupSelector(Tgis_ForestModel& model) {
  auto selector = Create<TForestModelSelector>();
  selector->SetForestModel(&model);
  selector->SetFrameClass(&Tgis_PorostniSkupina::staticClass());
  selector->SetReferenceFrameClass(&Tgis_PorostniSkupina::staticClass());
  // The model is only read from here on.
  selector->BuildIndex();
  return selector;
}

QString labelAt(TForestModelSelector& selector, TDoubleCoord p) {
  // A hit that is not a stand group gives an empty label, as does no hit.
  auto* group = dynamic_cast<Tgis_PorostniSkupina*>(selector.FindAt(p.X, p.Y));
  return group != nullptr ? StandGroupLabel(*group) : QString();
}

int locateLines(TForestModelSelector& selector) {
  bool allRead = true;
  std::string line;
  QString out;
  // Each input line yields exactly one output line, "-" when it is unreadable or lies in no stand
  // group, so output lines match input lines one to one; output is flushed in pieces of about 8192
  // characters.
  while (std::getline(std::cin, line)) {
    const std::optional<TDoubleCoord> p = parsePoint(QString::fromUtf8(line));
    const QString label = p ? labelAt(selector, *p) : QString();
    if (!p) allRead = false;
    out += (label.isEmpty() ? QStringLiteral("-") : label) + u'\n';
    if (out.size() > 8192) {
      printOut(out);
      out.clear();
    }
  }
  printOut(out);
  std::fflush(stdout);
  if (std::cin.bad()) {
    printError(QStringLiteral("locate: standard input could not be read"));
    return 1;
  }
  // Status 1 when any line could not be read, though every line still got its output line.
  return allRead ? 0 : 1;
}

}  // namespace

int demoCommand(const QStringList& args) {
  demo::DemoOptions options;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Both options need a value; its index is consumed before validation, and a bad value returns
    // at once.
    if (a == u"--groups" || a == u"--seed") {
      if (i + 1 >= args.size()) return usageError(QStringLiteral("demo: %1 needs a value").arg(a));
      const auto value = parseInt64(args[++i]);
      if (a == u"--groups") {
        if (!value || *value < 20 || *value > 200000)
          return usageError(
              QStringLiteral("demo: --groups takes a whole number from 20 to 200000"));
        options.groups = static_cast<int>(*value);
      } else {
        if (!value || *value < 0)
          return usageError(QStringLiteral("demo: --seed takes a whole number, 0 or more"));
        options.seed = static_cast<uint64_t>(*value);
      }
    } else if (a.startsWith(u"--")) {
      return usageError(QStringLiteral("demo: unknown option '%1'").arg(a));
    } else if (options.directory.isEmpty()) {
      options.directory = a;
    } else {
      return usageError(QStringLiteral("demo: expected one DIR"));
    }
  }
  if (options.directory.isEmpty()) return usageError(QStringLiteral("demo: expected DIR"));
  const demo::DemoResult result = demo::GenerateDemoProject(options, [](const QString& text) {
    std::fprintf(stderr, "demo: %s\n", text.toUtf8().constData());
  });
  if (!result.ok) {
    printError(QStringLiteral("demo: ") + result.error);
    return 1;
  }
  const QDir root(QFileInfo(options.directory).absoluteFilePath());
  QString out;
  int tiles = 0;
  QString tileDir;
  for (const QString& file : result.files) {
    // PNG tiles are counted rather than listed; tileDir keeps the folder of the last one.
    if (file.endsWith(QStringLiteral(".png"))) {
      ++tiles;
      tileDir = QFileInfo(file).path();
      continue;
    }
    // Paths are shown relative to the absolute output directory.
    out += QStringLiteral("wrote %1\n").arg(root.relativeFilePath(file));
  }
  if (tiles > 0)
    out += QStringLiteral("wrote %1 tiles in %2\n").arg(tiles).arg(root.relativeFilePath(tileDir));
  out += QStringLiteral(
             "unit %1: %2 beats, %3 compartments, %4 sub-compartments, %5 stands, %6 stand "
             "groups (%7 with holes, %8 in several parts), %9 vertices, %10 ha\n")
             .arg(demo::kDemoUnitCode)
             .arg(result.beats)
             .arg(result.compartments)
             .arg(result.subCompartments)
             .arg(result.stands)
             .arg(result.groups)
             .arg(result.groupsWithHoles)
             .arg(result.multiPartGroups)
             .arg(result.vertices)
             .arg(QString::number(result.hectares, 'f', 2));
  out += QStringLiteral(
             "cadastre: %1 areas, %2 parcel groups, %3 parcels (%4 split between groups), %5 "
             "parts, %6 owners\n")
             .arg(result.cadastralAreas)
             .arg(result.parcelGroups)
             .arg(result.parcels)
             .arg(result.splitParcels)
             .arg(result.parcelParts)
             .arg(result.owners);
  out += QStringLiteral("project: %1\n").arg(QDir::toNativeSeparators(result.projectFile));
  printOut(out);
  return 0;
}

int locateCommand(const QStringList& args) {
  // The form is chosen by argument count: two with "-" for standard input, four with --wgs84,
  // otherwise exactly three for X Y.
  const bool lines = args.size() == 2 && args[1] == u"-";
  const bool wgs = args.size() == 4 && args[1] == u"--wgs84";
  if (!lines && !wgs && args.size() != 3)
    return usageError(QStringLiteral("locate: expected FILE X Y, FILE --wgs84 LAT LON or FILE -"));
  std::optional<TDoubleCoord> point;
  if (!lines) {
    // Both point forms take their numbers from the last two arguments, and they are checked before
    // the model is loaded, so bad input fails without a load.
    const auto a = parseNumber(args[args.size() - 2]);
    const auto b = parseNumber(args[args.size() - 1]);
    if (!a || !b) {
      printError(QStringLiteral("locate: '%1 %2' is not a pair of numbers")
                     .arg(args[args.size() - 2], args[args.size() - 1]));
      return 2;
    }
    if (wgs) {
      // WGS84toModel gets latitude then longitude and gives no point outside its area.
      point = WGS84toModel(*a, *b);
      if (!point) {
        printError(QStringLiteral("locate: %1 %2 lies outside the area the transformation covers "
                                  "(latitude 40 to 60, longitude 5 to 25 degrees)")
                       .arg(args[2], args[3]));
        return 1;
      }
    } else {
      point = TDoubleCoord{*a, *b};
    }
  }
  ForestModelLoadResult loaded;
  if (!loadForest(args[0], loaded)) return 1;
  // The selector refers to loaded.model, which stays alive because both are locals until the
  // return.
  auto selector = standGroupSelector(*loaded.model);
  if (lines) return locateLines(*selector);
  const QString label = labelAt(*selector, *point);
  if (label.isEmpty()) {
    printError(QStringLiteral("locate: %1 lies in no stand group").arg(formatPoint(*point)));
    return 3;
  }
  printOut(label + u'\n');
  return 0;
}

int exportCommand(const QStringList& args) {
  // --geojson must be the second argument.
  if (args.size() != 3 || args[1] != u"--geojson")
    return usageError(QStringLiteral("export: expected FILE --geojson OUT"));
  ForestModelLoadResult loaded;
  if (!loadForest(args[0], loaded)) return 1;
  const GeoJsonExportResult result = ExportStandGroupsGeoJson(*loaded.model, args[2]);
  if (!result.ok) {
    printError(QStringLiteral("%1: %2").arg(args[2], result.error));
    return 1;
  }
  printOut(QStringLiteral("ok: %1 stand groups written to %2\n").arg(result.features).arg(args[2]));
  return 0;
}

}  // namespace velmo::cli
