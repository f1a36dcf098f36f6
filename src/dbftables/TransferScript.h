#pragma once
// Transfer scripts: which fields to copy into a table, one item per line,
// a source name and a target name. A source beginning with "*" names an
// element property (the rest of the name); one beginning with ";" is a
// comment.

#include "framework/Element.h"

namespace velmo {

class TSourTarNames : public TElement {
  VELMO_CLASS(TSourTarNames, TElement)

 public:
  TSourTarNames() = default;
  TSourTarNames(const QString& source, const QString& target) : FSource(source), FTarget(target) {}

  QString FSource;
  QString FTarget;

  bool IsProperty() const { return FSource.startsWith(u'*'); }
  bool IsComment() const { return FSource.startsWith(u';'); }
  // The property a "*" source names.
  QString PropertyName() const { return FSource.mid(1); }
};

class TMovedItemContainer : public TEntity {
  VELMO_CLASS(TMovedItemContainer, TEntity)

 public:
  TMovedItemContainer() = default;

  QString GetFileName() const { return FFileName; }
  // Reads the script; a file that cannot be opened leaves the items as
  // they were.
  void SetFileName(const QString& path);
  // Reads script lines: after leading blanks, the source up to the first
  // blank, then the target (the rest, at most 255 characters), both trimmed
  // and upper-cased. Lines lacking either are skipped.
  void SetLines(const QStringList& lines);

  std::vector<TSourTarNames*> Items() const;

 private:
  QString FFileName;
};

}  // namespace velmo
