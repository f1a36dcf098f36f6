/*
 * Transfer-script loading: a file is read into lines, and each usable line becomes one
 * source/target item owned by the container.
 */
#include "dbftables/TransferScript.h"

#include "dbftables/TextFiles.h"
#include "framework/ClassBuilder.h"

namespace velmo {

void TMovedItemContainer::SetFileName(const QString& path) {
  FFileName = path;
  if (std::optional<QStringList> lines = ReadTextLines(path)) SetLines(*lines);
}

void TMovedItemContainer::SetLines(const QStringList& lines) {
  // Reading replaces the items: earlier ones are freed before the new lines are parsed.
  FreeAll();
  for (const QString& line : lines) {
    qsizetype at = 0;
    while (at < line.size() && (line.at(at) == u' ' || line.at(at) == u'\t')) ++at;
    qsizetype end = at;
    while (end < line.size() && line.at(end) != u' ' && line.at(end) != u'\t') ++end;
    const QString source = line.mid(at, end - at).trimmed().toUpper();
    // The rest starts at the separating blank, so those blanks count toward the 255 cut, made
    // before trimming; "  a1\tb c" gives "A1" and "B C".
    const QString target = line.mid(end).left(255).trimmed().toUpper();
    if (source.isEmpty() || target.isEmpty()) continue;
    AddElement(Create<TSourTarNames>(source, target));
  }
}

std::vector<TSourTarNames*> TMovedItemContainer::Items() const {
  std::vector<TSourTarNames*> items;
  // Only children that are items are listed, in container order.
  for (TElement* child : Elements()) {
    if (auto* item = dynamic_cast<TSourTarNames*>(child)) items.push_back(item);
  }
  return items;
}

VELMO_DEFINE_CLASS(TSourTarNames, "C_TLDBF", b) {
  using S = TSourTarNames;
  b.prop("SourceName", &S::FSource, &S::FSource).prop("TargetName", &S::FTarget, &S::FTarget);
}

VELMO_DEFINE_CLASS(TMovedItemContainer, "C_TLDBF", b) {
  using M = TMovedItemContainer;
  b.prop("FileName", &M::GetFileName, &M::SetFileName);
}

}  // namespace velmo
