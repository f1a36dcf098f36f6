/*
 * Renders a project's map to a PNG file without a window. renderCommand reads its options, sets up
 * a TMainForm whose directories lie in a temporary directory, loads the project, moves the view
 * when a centre or scale was given, and saves the map image through QSaveFile so an existing file
 * is replaced only by a complete image.
 */
#include "RenderCommand.h"

#include "Output.h"

#include "app/MainForm.h"
#include "app/MainTool.h"
#include "framework/TextUtils.h"
#include "geometry/Projection.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <optional>

namespace velmo::cli {

namespace {

std::optional<double> parseNumber(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (auto v = parseFloat(t, u'.')) return v;
  return parseFloat(t, u',');
}

}  // namespace

int renderCommand(const QStringList& args) {
  QString project;
  QString out;
  QSize size(1920, 1200);
  std::optional<double> centerX;
  std::optional<double> centerY;
  std::optional<double> scale;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // value(n) tells whether n more arguments follow; an option missing its value falls through to
    // the last branch and is reported as unexpected.
    const auto value = [&](int n) { return i + n < args.size(); };
    if (a == u"--out" && value(1)) {
      out = args[++i];
    } else if (a == u"--size" && value(1)) {
      const QStringList wh = args[++i].split(u'x');
      bool okW = false;
      bool okH = false;
      // Anything but exactly two parts leaves okW false, so it is rejected; e.g. "1920x" splits
      // into "1920" and "", and the empty part fails toInt.
      if (wh.size() == 2) size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
      if (!okW || !okH || size.width() < 1 || size.height() < 1 || size.width() > 16384 ||
          size.height() > 16384) {
        return usageError(QStringLiteral("render: --size wants WIDTHxHEIGHT, 1 to 16384 each"));
      }
    } else if (a == u"--center" && value(2)) {
      centerX = parseNumber(args[++i]);
      centerY = parseNumber(args[++i]);
      if (!centerX || !centerY)
        return usageError(QStringLiteral("render: --center wants two numbers"));
    } else if (a == u"--scale" && value(1)) {
      scale = parseNumber(args[++i]);
      // The negated comparisons also reject NaN.
      if (!scale || !(*scale > 0.0) || !(*scale < 1e12)) {
        return usageError(QStringLiteral("render: --scale wants a positive number"));
      }
    } else if (!a.startsWith(u'-') && project.isEmpty()) {
      project = a;
    } else {
      return usageError(QStringLiteral("render: unexpected argument '%1'").arg(a));
    }
  }
  if (project.isEmpty() || out.isEmpty()) {
    return usageError(QStringLiteral("render: PROJECT.vpx and --out FILE.png are needed"));
  }
  if (!QFileInfo(project).isFile()) {
    printError(QStringLiteral("%1: no such file").arg(project));
    return 1;
  }
  // The application's settings and working directories of a throw-away
  // device: rendering changes nothing of the user's.
  QTemporaryDir device;
  if (!device.isValid()) {
    printError(QStringLiteral("render: no temporary directory"));
    return 1;
  }
  RegisterAppClasses();
  TMainFormOptions options;
  options.directories = {device.filePath(QStringLiteral("public")),
                         device.filePath(QStringLiteral("home")),
                         device.filePath(QStringLiteral("documents"))};
  options.mapSize = size;
  // Volume tables are not loaded for rendering; the loader does nothing.
  options.loadVolumeTables = [](const QString&) {};
  TMainForm form(options);
  form.FormCreate();
  // A failed load gives status 1 with no message of its own here.
  if (!form.LoadProject(QFileInfo(project).absoluteFilePath(), false)) return 1;
  if (form.Maps().Count() == 0) {
    // A project without a raster map only draws a warning; rendering goes on.
    printError(QStringLiteral("warning: %1: the project has no raster map").arg(project));
  }
  TPageProjection* projection = form.Projection();
  // Only the given values change; e.g. --scale 5000 alone keeps the loaded centre. centerY is
  // always set together with centerX.
  if (centerX || scale) {
    projection->ChangeProjection(centerX.value_or(projection->GetCenterX()),
                                 centerY.value_or(projection->GetCenterY()),
                                 scale.value_or(projection->GetScale()));
    form.Review(false);
  }
  QSaveFile file(out);
  if (!file.open(QIODevice::WriteOnly) || !form.MapImage().save(&file, "PNG") || !file.commit()) {
    printError(QStringLiteral("%1: cannot be written").arg(out));
    return 1;
  }
  // Centre and scale are read back from the projection, so without options they show the values
  // the project loaded with.
  printOut(QStringLiteral("%1: %2x%3 pixels, centre %4 %5, scale 1:%6\n")
               .arg(out)
               .arg(size.width())
               .arg(size.height())
               .arg(projection->GetCenterX(), 0, 'f', 1)
               .arg(projection->GetCenterY(), 0, 'f', 1)
               .arg(projection->GetScale(), 0, 'f', 0));
  return 0;
}

}  // namespace velmo::cli
