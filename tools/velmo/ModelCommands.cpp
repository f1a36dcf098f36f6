/*
 * Implements the dump, check and convert commands over model files. Each loads its input through
 * load, which prints the reason on failure, and on success calls reset() on the loaded result
 * before returning.
 */
#include "ModelCommands.h"

#include "Output.h"

#include "persistence/ModelDump.h"
#include "persistence/ModelFile.h"

namespace velmo::cli {

namespace {

// Loads a model file, or reports why it cannot be loaded.
bool load(const QString& path, ModelLoadResult& result) {
  result = LoadModelFile(path);
  if (result.ok()) return true;
  printError(path + QStringLiteral(": ") + describeLoadError(result));
  return false;
}

}  // namespace

int dumpCommand(const QStringList& args) {
  bool json = false;
  QStringList files;
  for (const QString& arg : args) {
    if (arg == u"--json") {
      json = true;
    } else if (arg.startsWith(u'-') && arg.size() > 1) {
      return usageError(QStringLiteral("dump: unknown option '%1'").arg(arg));
    } else {
      files.append(arg);
    }
  }
  if (files.size() != 1) return usageError(QStringLiteral("dump: expected one FILE"));
  ModelLoadResult result;
  if (!load(files.front(), result)) return 1;
  printOut(DumpModel(result.root.get(), json ? DumpFormat::Json : DumpFormat::Text));
  result.reset();
  return 0;
}

int checkCommand(const QStringList& args) {
  if (args.size() != 1) return usageError(QStringLiteral("check: expected one FILE"));
  ModelLoadResult result;
  if (!load(args.front(), result)) return 1;
  const ModelCensus census = CountModel(result.root.get());
  printOut(
      QStringLiteral("ok: %1 elements, %2 classes\n").arg(census.elements).arg(census.classes));
  result.reset();
  return 0;
}

int convertCommand(const QStringList& args) {
  if (args.size() != 2) return usageError(QStringLiteral("convert: expected IN and OUT"));
  ModelLoadResult result;
  if (!load(args[0], result)) return 1;
  const ModelSaveResult saved = SaveModelFile(result.root.get(), args[1]);
  // The census is taken while the tree is still loaded; the count is reported only after saving
  // succeeded.
  const ModelCensus census = CountModel(result.root.get());
  // Released before the save result is checked, so both outcomes free the model.
  result.reset();
  if (!saved.ok) {
    printError(args[1] + QStringLiteral(": ") + saved.error);
    return 1;
  }
  printOut(QStringLiteral("ok: %1 elements written to %2\n").arg(census.elements).arg(args[1]));
  return 0;
}

}  // namespace velmo::cli
