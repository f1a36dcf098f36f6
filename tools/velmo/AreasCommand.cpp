/*
 * Parses the areas command line into a snap distance and exactly two file names, passes them to
 * BuildAreasGeoJson and prints its counts or its error. Options and file names may come in any
 * order, and any argument other than --snap counts as a file.
 */
#include "AreasCommand.h"

#include "Output.h"

#include "topology/AreasGeoJson.h"

#include <cmath>

namespace velmo::cli {

int areasCommand(const QStringList& args) {
  // Snap distance used when --snap is not given.
  double snap = 0.01;
  QStringList files;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == u"--snap") {
      bool ok = false;
      // When --snap is the last argument, ok stays false and the check below rejects it; "abc",
      // "inf", "0" and negative values fail too, so snap is finite and above 0 after this.
      snap = i + 1 < args.size() ? args[i + 1].toDouble(&ok) : 0.0;
      if (!ok || !std::isfinite(snap) || snap <= 0)
        return usageError(QStringLiteral("areas: --snap needs a distance in metres above 0"));
      // Steps over the value just read.
      ++i;
    } else {
      files << args[i];
    }
  }
  if (files.size() != 2)
    return usageError(QStringLiteral("areas: expected LINES.geojson OUT.geojson [--snap M]"));
  const TAreasGeoJsonResult r = BuildAreasGeoJson(files[0], files[1], snap);
  if (!r.ok) {
    printError(QStringLiteral("%1: %2").arg(files[0], r.error));
    return 1;
  }
  QString text = QStringLiteral("ok: %1 areas from %2 lines written to %3")
                     .arg(r.areas)
                     .arg(r.lines)
                     .arg(files[1]);
  // Skipped features are mentioned only when there were any.
  if (r.skipped > 0)
    text += QStringLiteral(" (%1 features of other kinds passed over)").arg(r.skipped);
  printOut(text + u'\n');
  return 0;
}

}  // namespace velmo::cli
