#pragma once
// Loading and saving model files in one call, through the TLoad and TSave
// tools: the caller gets the tree, or the error with its byte offset, and
// the protocol texts (kind 8) the tool sent.

#include "framework/Element.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmo {

struct ModelLoadResult {
  Owned<TElement> root;     // null on failure
  QString error;            // empty on success
  qint64 errorOffset = -1;  // byte offset of the damaged value, -1 when none applies
  QStringList warnings;     // the loader's protocol texts, in order
  // Elements written in place that no list holds, kept because a property
  // of the tree refers to them (see TVelmoLoader::TakeUnheld).
  std::vector<WeakRef<TElement>> unheld;
  bool ok() const { return root != nullptr; }
  // Frees the tree and whatever unheld element outlives it.
  void reset();
};

// Loads a "VLM0" or "TPF0" file. A file that holds no element is an error.
ModelLoadResult LoadModelFile(const QString& path);
// The same for a file held in memory; sourceName names it in texts.
ModelLoadResult LoadModelBytes(QByteArrayView data, const QString& sourceName = {});

struct ModelSaveResult {
  bool ok = false;
  QString error;
  QStringList warnings;  // the saver's protocol texts, in order
};

// Saves root's tree as "VLM0", replacing path atomically. A null root writes
// nothing and fails.
ModelSaveResult SaveModelFile(TElement* root, const QString& path);
// The bytes of the file SaveModelFile would write; empty on failure (then
// error tells why).
QByteArray SaveModelBytes(TElement* root, QString* error = nullptr,
                          QStringList* warnings = nullptr);

// "offset N: text" or the text alone when no offset applies.
QString describeLoadError(const ModelLoadResult& result);

}  // namespace velmo
