#include "persistence/ModelFile.h"

#include "persistence/ModelLoader.h"
#include "persistence/ModelSaver.h"

#include <QFileInfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmo {

namespace {

// A load leaves its scratch (the file's bytes, the loader's indexes) freed
// in the middle of a heap that now also holds the model, where the C
// library keeps it for later; on a tablet those pages are better given back
// (about a tenth of what a large unit holds). Trimming walks the whole heap,
// so the small files read beside a loaded unit (symbols, project lists)
// leave it alone.
constexpr qint64 kTrimAfterBytes = 4 * 1024 * 1024;
void ReturnFreedMemory(const QString& path) {
#if defined(__GLIBC__)
  if (QFileInfo(path).size() >= kTrimAfterBytes) malloc_trim(0);
#else
  (void)path;
#endif
}

// Runs the loader without progress reports; `load` gives the tree. A
// failure, and a file that holds no element, become the result's error.
template <class Load>
ModelLoadResult RunLoader(TVelmoLoader& loader, const QString& name, Load&& load) {
  ModelLoadResult result;
  loader.SetNoProgress(true);
  try {
    result.root = load();
    result.unheld = loader.TakeUnheld();
  } catch (const ModelFileError& error) {
    result.error = error.text();
    result.errorOffset = error.offset();
  }
  result.warnings = loader.TakeProtocol();
  if (result.error.isEmpty() && !result.root) {
    result.error =
        (name.isEmpty() ? QStringLiteral("the model") : name) + QStringLiteral(" holds no element");
  }
  return result;
}

}  // namespace

ModelLoadResult LoadModelFile(const QString& path) {
  // The loader is gone before the memory is given back.
  ModelLoadResult result = [&path] {
    auto loader = Create<TLoad>(path);
    return RunLoader(*loader, path, [&loader] {
      loader->DoIt();
      Owned<TElement> root(loader->GetOutput());
      loader->SetOutput(nullptr);
      return root;
    });
  }();
  ReturnFreedMemory(path);
  return result;
}

ModelLoadResult LoadModelBytes(QByteArrayView data, const QString& sourceName) {
  auto loader = Create<TStreamLoader>();
  return RunLoader(*loader, sourceName, [&] { return loader->LoadFromBytes(data, sourceName); });
}

ModelSaveResult SaveModelFile(TElement* root, const QString& path) {
  ModelSaveResult result;
  auto saver = Create<TSave>(path);
  saver->SetNoProgress(true);
  saver->SetInput(root);
  try {
    saver->DoIt();
    result.ok = true;
  } catch (const ModelFileError& error) {
    result.error = error.text();
  }
  result.warnings = saver->TakeProtocol();
  return result;
}

QByteArray SaveModelBytes(TElement* root, QString* error, QStringList* warnings) {
  auto saver = Create<TStreamSaver>();
  saver->SetNoProgress(true);
  QByteArray bytes;
  try {
    bytes = saver->SaveToBytes(root);
  } catch (const ModelFileError& failure) {
    if (error != nullptr) *error = failure.text();
  }
  if (warnings != nullptr) *warnings = saver->TakeProtocol();
  return bytes;
}

void ModelLoadResult::reset() {
  root.reset();
  for (const WeakRef<TElement>& element : unheld) DestroyElement(element.get());
  unheld.clear();
}

QString describeLoadError(const ModelLoadResult& result) {
  if (result.errorOffset < 0) return result.error;
  return QStringLiteral("offset %1: ").arg(result.errorOffset) + result.error;
}

}  // namespace velmo
