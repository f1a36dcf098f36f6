#pragma once
// The project description file (".vpx"): an XML document whose top-level
// entries each name one kind of data ("Layer": "Map", "Det", "Edit") and
// carry its values as child elements. A value is looked up by kind and
// name; a later entry of the same kind wins over an earlier one.

#include <QDomDocument>
#include <QString>

namespace velmo {

// Reads an XML file of at most `maxBytes` into a document; false with the
// reason (without the path) otherwise.
bool ReadDomDocument(const QString& path, qint64 maxBytes, QDomDocument& document, QString* why);

class TProjectFile {
 public:
  // Files larger than this are not project descriptions.
  static constexpr qint64 kMaxBytes = qint64{4} * 1024 * 1024;

  // False, with the reason, when the file cannot be read or is no XML
  // document; the lookups then answer empty texts.
  bool Load(const QString& path, QString* error);

  // The text of the child `name` of the last entry whose "Layer" is `kind`
  // (compared exactly); empty when there is none.
  QString Value(const QString& kind, const QString& name) const;
  // Value(kind, "File") made absolute against the project file's directory;
  // empty stays empty.
  QString FilePath(const QString& kind) const;

  // The directory of the project file, with a trailing separator.
  const QString& Directory() const { return directory_; }

 private:
  QDomDocument document_;
  QString directory_;
};

}  // namespace velmo
