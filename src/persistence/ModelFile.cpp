#include "persistence/ModelFile.h"

#include "persistence/ModelLoader.h"
#include "persistence/ModelSaver.h"

namespace velmo {

namespace {

ModelLoadResult noElement(ModelLoadResult result, const QString& name) {
  result.error =
      (name.isEmpty() ? QStringLiteral("the model") : name) + QStringLiteral(" holds no element");
  return result;
}

}  // namespace

ModelLoadResult LoadModelFile(const QString& path) {
  ModelLoadResult result;
  auto loader = MakeOwned<TLoad>(path);
  loader->SetNoProgress(true);
  try {
    loader->DoIt();
    result.root.reset(loader->GetOutput());
    loader->SetOutput(nullptr);
    result.unheld = loader->TakeUnheld();
  } catch (const ModelFileError& error) {
    result.error = error.text();
    result.errorOffset = error.offset();
  }
  result.warnings = loader->TakeProtocol();
  if (result.error.isEmpty() && !result.root) return noElement(std::move(result), path);
  return result;
}

ModelLoadResult LoadModelBytes(QByteArrayView data, const QString& sourceName) {
  ModelLoadResult result;
  auto loader = MakeOwned<TStreamLoader>();
  loader->SetNoProgress(true);
  try {
    result.root = loader->LoadFromBytes(data, sourceName);
    result.unheld = loader->TakeUnheld();
  } catch (const ModelFileError& error) {
    result.error = error.text();
    result.errorOffset = error.offset();
  }
  result.warnings = loader->TakeProtocol();
  if (result.error.isEmpty() && !result.root) return noElement(std::move(result), sourceName);
  return result;
}

ModelSaveResult SaveModelFile(TElement* root, const QString& path) {
  ModelSaveResult result;
  auto saver = MakeOwned<TSave>(path);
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
  auto saver = MakeOwned<TStreamSaver>();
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
