/*
 * Converts WGS84 latitude and longitude in degrees to model coordinates using WGS84toModel,
 * printing "X Y" with three decimals. Two arguments convert a single position. A lone "-" reads
 * positions from standard input, one per line, and writes exactly one output line for each.
 * Positions the transformation does not cover, and text that is not a position, give an error or a
 * "-" line and exit code 1.
 */
#include "TransformCommand.h"

#include "Output.h"

#include "framework/TextUtils.h"
#include "geometry/Wgs84.h"

#include <QRegularExpression>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace velmo::cli {

namespace {

// A number with "." or "," as the decimal separator.
std::optional<double> parseNumber(const QString& text) {
  // Blank text is refused before either separator is tried.
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (auto v = parseFloat(t, u'.')) return v;
  return parseFloat(t, u',');
}

struct Position {
  double latitude = 0.0;
  double longitude = 0.0;
};

// "LAT LON", the two numbers apart by blanks, or by one comma or semicolon
// when they use the decimal point.
std::optional<Position> parsePosition(const QString& line) {
  // The pattern is static, so it is built once for all input lines.
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QStringList parts = line.trimmed().split(blanks, Qt::SkipEmptyParts);
  // If blanks do not split the line, one ';' or ',' separates the two numbers, as in "49.2;16.6".
  // A decimal comma therefore needs blanks between the numbers, because a lone comma is taken as
  // the separator.
  if (parts.size() == 1) parts = parts.front().split(QRegularExpression(QStringLiteral("[;,]")));
  if (parts.size() != 2) return std::nullopt;
  const auto lat = parseNumber(parts[0]);
  const auto lon = parseNumber(parts[1]);
  if (!lat || !lon) return std::nullopt;
  return Position{*lat, *lon};
}

QString formatModel(const TDoubleCoord& p) {
  // Three decimals of metres are printed.
  return QString::asprintf("%.3f %.3f", p.X, p.Y);
}

int transformOne(const QString& latText, const QString& lonText) {
  const auto lat = parseNumber(latText);
  const auto lon = parseNumber(lonText);
  if (!lat || !lon) {
    printError(QStringLiteral("transform: '%1 %2' is not a latitude and longitude in degrees")
                   .arg(latText, lonText));
    return 1;
  }
  // An empty result means the position lies outside the covered area given in the message.
  const std::optional<TDoubleCoord> model = WGS84toModel(*lat, *lon);
  if (!model) {
    printError(QStringLiteral("transform: %1 %2 lies outside the area the transformation "
                              "covers (latitude 40 to 60, longitude 5 to 25 degrees)")
                   .arg(latText, lonText));
    return 1;
  }
  printOut(formatModel(*model) + u'\n');
  return 0;
}

// Each input line yields one output line, "-" for a line that cannot be read or converted, so
// outputs stay aligned with inputs. Any "-" makes the exit code 1.
int transformLines() {
  bool allDone = true;
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::optional<Position> p = parsePosition(QString::fromUtf8(line));
    const std::optional<TDoubleCoord> model =
        p ? WGS84toModel(p->latitude, p->longitude) : std::nullopt;
    if (model) {
      printOut(formatModel(*model) + u'\n');
    } else {
      printOut(QStringLiteral("-\n"));
      allDone = false;
    }
  }
  // Everything converted so far is flushed before a possible read error is reported.
  std::fflush(stdout);
  // bad() separates a read failure from normal end of input, which also ends the loop.
  if (std::cin.bad()) {
    printError(QStringLiteral("transform: standard input could not be read"));
    return 1;
  }
  return allDone ? 0 : 1;
}

}  // namespace

int transformCommand(const QStringList& args) {
  // Only a single "-" selects line mode; every other use needs exactly two arguments.
  if (args.size() == 1 && args.front() == u"-") return transformLines();
  if (args.size() != 2) return usageError(QStringLiteral("transform: expected LAT LON or -"));
  return transformOne(args[0], args[1]);
}

}  // namespace velmo::cli
