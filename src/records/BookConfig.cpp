/*
 * Reads and writes the DBPath element, a child of a "root" element, in an XML configuration file.
 * Saving copies every other token of the existing document, replaces the first DBPath or appends
 * one before root closes, and falls back to a new minimal document when the old one cannot be
 * used. The file is replaced only on a successful commit. OnSelectDir saves the chosen directory
 * and then calls LoadLHC on it.
 */
#include "records/BookConfig.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace velmo {

namespace {
constexpr qint64 kMaxConfigBytes = qint64{1024} * 1024;

// Reads at most kMaxConfigBytes and returns empty when the file cannot be opened; both callers
// then treat the document as having no usable DBPath.
QByteArray readConfig(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(kMaxConfigBytes);
}

// The document with DBPath set, copied token by token from the old one;
// empty when the old one is not a well-formed document with a root "root".
QByteArray withPath(const QByteArray& old, const QString& directory) {
  QByteArray out;
  QXmlStreamReader reader(old);
  QXmlStreamWriter writer(&out);
  int depth = 0;
  bool rootSeen = false;
  bool written = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.hasError()) return {};
    switch (reader.tokenType()) {
      case QXmlStreamReader::StartDocument:
        writer.writeStartDocument(QStringLiteral("1.0"));
        break;
      case QXmlStreamReader::StartElement:
        ++depth;
        if (depth == 1) {
          if (reader.name() != u"root") return {};
          rootSeen = true;
        }
        // Only the first DBPath directly under root is replaced. skipCurrentElement consumes its
        // end tag, so depth is lowered here instead of in the EndElement case.
        if (depth == 2 && reader.name() == u"DBPath" && !written) {
          writer.writeTextElement(QStringLiteral("DBPath"), directory);
          written = true;
          reader.skipCurrentElement();
          --depth;
          break;
        }
        writer.writeCurrentToken(reader);
        break;
      case QXmlStreamReader::EndElement:
        // Root is closing without a DBPath having been seen, so one is appended as its last child.
        if (depth == 1 && !written) {
          writer.writeTextElement(QStringLiteral("DBPath"), directory);
          written = true;
        }
        --depth;
        writer.writeCurrentToken(reader);
        break;
      default:
        writer.writeCurrentToken(reader);
        break;
    }
  }
  // An empty result makes UlozCestuDB write a fresh document instead.
  return rootSeen && written ? out : QByteArray();
}

QByteArray freshDocument(const QString& directory) {
  QByteArray out;
  QXmlStreamWriter writer(&out);
  writer.setAutoFormatting(true);
  writer.writeStartDocument(QStringLiteral("1.0"));
  writer.writeStartElement(QStringLiteral("root"));
  writer.writeTextElement(QStringLiteral("DBPath"), directory);
  writer.writeEndElement();
  writer.writeEndDocument();
  return out;
}
}  // namespace

// Returns the trimmed text of the first DBPath directly under root. A missing, blank or unreadable
// value, or a root with another name, gives a single backslash.
QString TKonfiguraceHK::CestaDB(const QString& configFile) {
  QXmlStreamReader reader(readConfig(configFile));
  int depth = 0;
  bool inRoot = false;
  while (!reader.atEnd() && !reader.hasError()) {
    reader.readNext();
    if (reader.isStartElement()) {
      ++depth;
      if (depth == 1) inRoot = reader.name() == u"root";
      if (depth == 2 && inRoot && reader.name() == u"DBPath") {
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (reader.hasError()) break;
        return text.trimmed().isEmpty() ? QStringLiteral("\\") : text.trimmed();
      }
    } else if (reader.isEndElement()) {
      --depth;
    }
  }
  return QStringLiteral("\\");
}

bool TKonfiguraceHK::UlozCestuDB(const QString& configFile, const QString& directory,
                                 QString* error) {
  QByteArray document;
  // A missing or unusable old document is replaced whole by freshDocument, so its other content is
  // lost.
  if (QFile::exists(configFile)) document = withPath(readConfig(configFile), directory);
  if (document.isEmpty()) document = freshDocument(directory);
  QSaveFile file(configFile);
  if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
      !file.commit()) {
    if (error != nullptr) *error = QStringLiteral("%1: %2").arg(configFile, file.errorString());
    return false;
  }
  return true;
}

std::vector<THKJednotka> OnSelectDir(const QString& homeDirectory, const QString& directory,
                                     QString* error) {
  // The save's outcome is not checked: a failure leaves its text in error, yet LoadLHC still runs
  // on directory.
  TKonfiguraceHK::UlozCestuDB(QDir(homeDirectory).filePath(TKonfiguraceHK::JmenoSouboru()),
                              directory, error);
  return LoadLHC(directory);
}

}  // namespace velmo
