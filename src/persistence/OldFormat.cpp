/*
 * Reads and writes the old model-file variant: a magic word, then one list with a record per
 * element in post-order, each filled by the element's own Load or Save. Loading resolves child
 * numbers against the elements read so far and checks nesting depth per element; any failure frees
 * every element read and throws ModelFileError. Saving numbers the tree in post-order through FID,
 * checks the same depth limit and hands the bytes to QSaveFile.
 */
#include "persistence/OldFormat.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/TreeWalk.h"
#include "persistence/ElementRelease.h"

#include "platform/Services.h"

#include <QSaveFile>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace velmo {

// ---- TLoader -----------------------------------------------------------------

Owned<TElement> TLoader::LoadFromBytes(QByteArrayView data, const QString& sourceName) {
  Q_UNUSED(sourceName);
  // Too few bytes or another magic word are rejected with offset 0, before any element is created.
  if (data.size() < 4 || data.first(4) != kOldModelMagic) {
    throw ModelFileError(QStringLiteral("Invalid stream format"), 0);
  }
  ValueReader reader(data);
  reader.readRaw(4);
  OldValueReader stream(reader);

  std::vector<TElement*> elements;
  std::unordered_map<const TElement*, int32_t> depth;
  // Reports like the old reader did, frees what was read and gives up.
  auto fail = [&](const QString& text, qint64 offset, bool dialog) {
    if (dialog) platform::userMessages().showError(text);
    std::reverse(elements.begin(), elements.end());
    ReleaseElements(elements);
    throw ModelFileError(text, offset);
  };

  try {
    reader.readListStart();
    while (!reader.peekListEnd()) {
      const qint64 start = reader.position();
      QString name;
      try {
        name = reader.readString();
      } catch (const StreamReadError& error) {
        fail(QStringLiteral("Chyba při čtení elementu: ") + name, error.offset(), true);
      }
      const TElementClass cls = GetVelmoClass(name);
      // An unknown class name stops the load at the start of its record.
      if (cls == nullptr) fail(QStringLiteral("Neregistrovaný element: ") + name, start, true);
      TElement* element = nullptr;
      try {
        // A create that throws or yields something other than a TElement is reported like a failed
        // read.
        element = dynamic_cast<TElement*>(cls->create());
      } catch (const std::exception&) {
        element = nullptr;
      }
      if (element == nullptr) {
        fail(QStringLiteral("Chyba při čtení elementu: ") + name, start, true);
      }
      // Pushed before Load so fail frees it too. The span passed to Load leaves it out, so a
      // record can only list elements read before it.
      elements.push_back(element);
      try {
        // Child numbers are positions among the elements read before.
        element->Load(stream, std::span<TElement* const>(elements.data(), elements.size() - 1));
      } catch (const StreamReadError& error) {
        fail(QStringLiteral("Chyba při čtení elementu: ") + name, error.offset(), true);
      } catch (const std::exception&) {
        fail(QStringLiteral("Chyba při čtení elementu: ") + name, reader.position(), true);
      }
      // Depth is one more than the deepest child already read; children not in the table count as
      // zero. Example: a leaf gets 1; an entity holding that leaf and a depth-2 entity gets 3.
      int32_t deepest = 0;
      if (const auto* entity = element->AsEntity()) {
        for (TElement* child : entity->Elements()) {
          const auto it = depth.find(child);
          if (it != depth.end()) deepest = std::max(deepest, it->second);
        }
      }
      depth[element] = deepest + 1;
      if (deepest + 1 > kMaxNestingDepth) {
        fail(QStringLiteral("elements nest deeper than %1 levels").arg(kMaxNestingDepth), start,
             false);
      }
    }
    reader.readListEnd();
  } catch (const StreamReadError& error) {
    // Stream errors from the list markers themselves are reported without a dialog.
    fail(QString::fromUtf8(error.detail()), error.offset(), false);
  }
  TElement* result = elements.empty() ? nullptr : elements.back();
  KeptTree kept = KeepReachable(elements, result);
  if (kept.cycleAt >= 0) throw ModelFileError(QStringLiteral("child lists form a cycle"));
  return std::move(kept.root);
}

void TLoader::DoIt() {
  TTool::DoIt();
  // Cleared before reading, so a failed load leaves Output null instead of an earlier result.
  SetOutput(nullptr);
  if (FFileName.isEmpty()) {
    throw ModelFileError(QStringLiteral("Chybné jméno streamu : ") + FFileName +
                         QStringLiteral(" !"));
  }
  const QByteArray data = ReadModelFile(FFileName);
  SetOutput(LoadFromBytes(data, FFileName).release());
}

// ---- TSaver ------------------------------------------------------------------

QByteArray TSaver::SaveToBytes(TElement* root) {
  if (root == nullptr) throw ModelFileError(QStringLiteral("nothing to save"));

  // Post-order, each element once; a child that closes a cycle is met while
  // its entity is still open and is not written before it.
  std::vector<TElement*> order;
  TreeWalk walk(WalkEdges::Children);
  walk.leave = [&](const TreeWalk::Step& step) { order.push_back(step.element); };
  walk.Run(root);

  // Children written as -1 unless written before their entity: the old
  // reader skips those.
  for (TElement* e : order) e->FID = -1;
  std::unordered_map<const TElement*, int32_t> depth;
  ValueWriter writer;
  OldValueWriter stream(writer);
  writer.writeRaw(kOldModelMagic);
  writer.writeListStart();
  for (size_t i = 0; i < order.size(); ++i) {
    TElement* e = order[i];
    e->FID = static_cast<int32_t>(i);
    int32_t deepest = 0;
    if (const auto* entity = e->AsEntity()) {
      for (TElement* child : entity->Elements()) {
        const auto it = depth.find(child);
        if (it != depth.end()) deepest = std::max(deepest, it->second);
      }
    }
    // Checked before Save, so the too-deep record is never written and the whole stream is
    // dropped.
    if (deepest + 1 > kMaxNestingDepth) {
      throw ModelFileError(QStringLiteral("the tree nests deeper than %1 levels, which a model "
                                          "file cannot hold")
                               .arg(kMaxNestingDepth));
    }
    depth[e] = deepest + 1;
    e->Save(stream);
  }
  writer.writeListEnd();
  return writer.takeData();
}

void TSaver::DoIt() {
  TTool::DoIt();
  const QString fileName = GetName();
  if (GetInput() == nullptr) {
    throw ModelFileError(QStringLiteral("nothing to save: no input element; ") + fileName +
                         QStringLiteral(" was not written"));
  }
  const QByteArray bytes = SaveToBytes(GetInput());
  QSaveFile file(fileName);
  // QSaveFile replaces the target only on commit, so a failed open, short write or failed commit
  // leaves the existing file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw ModelFileError(QStringLiteral("cannot write ") + fileName + QStringLiteral(": ") +
                         file.errorString());
  }
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TLoader, "T_loader", b) {
  b.prop("FileName", &TLoader::GetFileName, &TLoader::SetFileName);
}

VELMO_DEFINE_CLASS(TSaver, "T_saver", b) {}

}  // namespace velmo
