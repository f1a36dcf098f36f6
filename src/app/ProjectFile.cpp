/*
 * Reads a project description into a DOM tree and answers lookups on it: Load reads the file
 * through ReadDomDocument and remembers its directory, Value scans the top-level entries for one
 * kind, and FilePath turns such a value into an absolute path. Load must run first; before it, or
 * after a failed load, every lookup answers empty.
 */
#include "app/ProjectFile.h"

#include "app/ProjectPath.h"

#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

namespace velmo {

bool ReadDomDocument(const QString& path, qint64 maxBytes, QDomDocument& document, QString* why) {
  const auto fail = [why](const QString& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  if (file.size() > maxBytes) return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
  // Reading one byte past the limit catches a file that grew after the size check: with 4 MiB
  // allowed, 4 MiB + 1 bytes read means too large.
  const QByteArray bytes = file.read(maxBytes + 1);
  if (bytes.size() > maxBytes) return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
  QString message;
  int line = 0;
  int column = 0;
  if (!document.setContent(bytes, &message, &line, &column) ||
      document.documentElement().isNull()) {
    return fail(QStringLiteral("not an XML document (line %1, column %2: %3)")
                    .arg(line)
                    .arg(column)
                    .arg(message));
  }
  return true;
}

bool TProjectFile::Load(const QString& path, QString* error) {
  // Cleared first so a failed load leaves no earlier project's values behind; the directory is set
  // even then.
  document_ = QDomDocument();
  directory_ = WithSeparator(QFileInfo(path).absolutePath());
  QDomDocument document;
  if (!ReadDomDocument(path, kMaxBytes, document, error)) return false;
  document_ = document;  // shared, not copied
  return true;
}

QString TProjectFile::Value(const QString& kind, const QString& name) const {
  QString value;
  const QDomElement root = document_.documentElement();
  for (QDomElement entry = root.firstChildElement(); !entry.isNull();
       entry = entry.nextSiblingElement()) {
    if (entry.firstChildElement(QStringLiteral("Layer")).text() != kind) continue;
    value = entry.firstChildElement(name).text();
  }
  return value;
}

QString TProjectFile::FilePath(const QString& kind) const {
  QString value = Value(kind, QStringLiteral("File")).trimmed();
  if (value.isEmpty()) return value;
  // Project files written on the tablet's other platform use backslashes.
  const QString path = QDir::fromNativeSeparators(QString(value).replace(u'\\', u'/'));
  if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
  return QDir::cleanPath(QDir(directory_).filePath(path));
}

}  // namespace velmo
