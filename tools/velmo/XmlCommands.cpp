/*
 * Provides two commands. "xml" reads one XML file, reports the reader's messages on stderr, and
 * dumps the resulting model as text or JSON. "validate" reads a schema file, then a values file of
 * TARGET=VALUE lines, and checks each value against the restriction of the named attribute or
 * simple type, building one report line per value. Reader messages are flattened to a single line
 * by oneLine, and values are quoted in the report with escaped.
 */
#include "XmlCommands.h"

#include "Output.h"

#include "persistence/ModelDump.h"
#include "persistence/XmlText.h"
#include "persistence/XmlTools.h"
#include "persistence/XsdLoad.h"

namespace velmo::cli {

namespace {

// The reader's texts are written for a message box (CR LF inside).
QString oneLine(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral(": "));
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  return text;
}

QString escaped(const QString& text) {
  QString out;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'\\':
        out += QStringLiteral("\\\\");
        break;
      case u'"':
        out += QStringLiteral("\\\"");
        break;
      case u'\n':
        out += QStringLiteral("\\n");
        break;
      case u'\r':
        out += QStringLiteral("\\r");
        break;
      case u'\t':
        out += QStringLiteral("\\t");
        break;
      default:
        if (c.unicode() < 0x20) {
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The attribute or simple type a target names: "element@attribute", or the
// name of a simple type of the schema.
Txs_Attribute* findTarget(TDTDModel& model, const QString& target) {
  const qsizetype at = target.indexOf(u'@');
  // A target without '@' is looked up as a simple type of the schema.
  if (at < 0) return model.FindSimpleType(target);
  TDTDModelElement* element = model.FindDTDElement(target.left(at));
  // An unknown element, or an element without attributes, gives nullptr, which the report shows as
  // "not found".
  if (element == nullptr || element->GetNoAttributes()) return nullptr;
  // "item@code" looks up attribute "code" on element "item"; only the first '@' splits the target.
  return element->GetAttributes()->GetAttributeByName(target.sliced(at + 1));
}

}  // namespace

int xmlCommand(const QStringList& args) {
  bool json = false;
  QStringList files;
  // Any argument starting with '-' and longer than one character is an option, so a lone "-" is
  // taken as a file name.
  for (const QString& arg : args) {
    if (arg == u"--json") {
      json = true;
    } else if (arg.startsWith(u'-') && arg.size() > 1) {
      return usageError(QStringLiteral("xml: unknown option '%1'").arg(arg));
    } else {
      files.append(arg);
    }
  }
  if (files.size() != 1) return usageError(QStringLiteral("xml: expected one FILE"));
  XmlReadResult result = ReadXmlFile(files.front());
  for (const QString& message : result.messages) {
    printError(files.front() + QStringLiteral(": ") + oneLine(message));
  }
  // Without a document, only the messages are printed. With a document that has errors, the dump
  // is still printed and the exit code is 1.
  if (!result.document) return 1;
  printOut(DumpModel(result.document.get(), json ? DumpFormat::Json : DumpFormat::Text));
  return result.ok() ? 0 : 1;
}

int validateCommand(const QStringList& args) {
  if (args.size() != 2) return usageError(QStringLiteral("validate: expected SCHEMA and VALUES"));
  const QString& schemaPath = args[0];
  const QString& valuesPath = args[1];
  SchemaReadResult schema = ReadSchemaFile(schemaPath);
  for (const QString& message : schema.messages) {
    printError(schemaPath + QStringLiteral(": ") + oneLine(message));
  }
  if (!schema.model || schema.error != 0) return 1;

  QByteArray bytes;
  QString why;
  // Files larger than 64 << 20 bytes (64 MiB) are refused with the reason the reader gives.
  if (!xml::readFileBounded(valuesPath, qint64(64) << 20, bytes, &why)) {
    printError(valuesPath + QStringLiteral(": ") + why);
    return 1;
  }
  QString text = xml::decodeSource(bytes).text;
  // Only CR LF is normalised before splitting at '\n', so a lone CR stays inside its line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = text.split(u'\n');
  bool invalid = false;
  bool missing = false;
  QString out;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    // Blank lines and lines starting with '#' are skipped, but numbering still follows the line's
    // position in the file, counted from 1.
    if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
    const QString number = QString::number(i + 1);
    const qsizetype eq = line.indexOf(u'=');
    // A line without '=' stops the command with exit code 1, and the report collected so far is
    // not printed.
    if (eq < 0) {
      printError(valuesPath + u':' + number + QStringLiteral(": expected TARGET=VALUE"));
      return 1;
    }
    const QString target = line.left(eq).trimmed();
    // The target is trimmed, but the value is taken exactly as written after the first '=', so
    // "a@b = x" checks " x".
    const QString value = line.sliced(eq + 1);
    out += number + QStringLiteral(": ") + target + QStringLiteral(" = \"") + escaped(value) +
           QStringLiteral("\": ");
    Txs_Attribute* attribute = findTarget(*schema.model, target);
    // An unknown target is reported and checking continues with the next line.
    if (attribute == nullptr) {
      out += QStringLiteral("not found\n");
      missing = true;
      continue;
    }
    QString errors;
    if (attribute->CheckRestriction(value, errors)) {
      out += QStringLiteral("ok\n");
    } else {
      out += QStringLiteral("invalid:") + errors + u'\n';
      invalid = true;
    }
  }
  printOut(out);
  // A missing target gives exit code 3 even when some values were also invalid.
  if (missing) return 3;
  return invalid ? 1 : 0;
}

}  // namespace velmo::cli
