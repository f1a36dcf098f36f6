/*
 * Supplies the external oracles and the tree fixtures that the XML reader and writer tests share.
 * runProcess starts a program with time limits and collects its exit status and output, and
 * elementTreeRead uses it to run one Python script over a list of files and parse the JSON array
 * it prints. compareWithElementTree walks a node tree and that JSON side by side, mapping stored
 * "@" attribute names back to document form, while compareTrees walks two node trees. Both
 * comparers return the path to the first difference, or an empty string when there is none.
 * RandomXmlTrees builds documents from a seeded generator, so a seed always yields the same trees.
 */
#pragma once
// Helpers of the XML document and schema tests: running the oracles
// (xmllint, Python's ElementTree), comparing trees, random documents.

#include "persistence/XmlDocument.h"
#include "persistence/XmlTools.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace velmo::test {

// started stays false when the program did not start; status stays -1 on a timeout or an abnormal
// exit, and otherwise holds the exit code.
struct ProcessResult {
  bool started = false;
  int status = -1;
  QByteArray out;
  QByteArray err;
};

inline ProcessResult runProcess(const QString& program, const QStringList& args,
                                const QByteArray& input = {}) {
  QProcess process;
  process.start(program, args);
  ProcessResult result;
  // The program gets thirty seconds to start; one that never starts returns with every field at
  // its default.
  if (!process.waitForStarted(30'000)) return result;
  result.started = true;
  if (!input.isEmpty()) process.write(input);
  // Closing stdin even without input gives the program end of file, so one that reads stdin cannot
  // wait forever.
  process.closeWriteChannel();
  // After two minutes the program is killed and reaped; started is then true, but status stays -1
  // and no output is kept.
  if (!process.waitForFinished(120'000)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  // A crash counts as -1, never as an exit code.
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

inline bool haveProgram(const QString& name) {
  // True when the name is found as an executable on the search path.
  return !QStandardPaths::findExecutable(name).isEmpty();
}

// ElementTree's reading of each file: {"tag", "attrib": [[name, value]...]
// sorted by name, "text" (null when none), "children"}, or {"error"}.
inline QJsonArray elementTreeRead(const QStringList& paths) {
  // The script sorts attributes by name and turns a missing text into JSON null; a file that
  // ElementTree fails on becomes an error object, so one bad file does not lose the results of the
  // others.
  static const char* const kScript = R"(
import json, sys
import xml.etree.ElementTree as ET
def conv(e):
    return {"tag": e.tag, "attrib": sorted([k, v] for k, v in e.attrib.items()),
            "text": e.text, "children": [conv(c) for c in e]}
out = []
for path in sys.argv[1:]:
    try:
        out.append(conv(ET.parse(path).getroot()))
    except Exception as ex:
        out.append({"error": str(ex)})
sys.stdout.write(json.dumps(out))
)";
  QStringList args{QStringLiteral("-c"), QString::fromUtf8(kScript)};
  args += paths;
  const ProcessResult run = runProcess(QStringLiteral("python3"), args);
  // A failed run, with status -1 or a nonzero one, gives an empty array, which the callers' size
  // assertions catch.
  if (run.status != 0) return {};
  return QJsonDocument::fromJson(run.out).array();
}

// The attribute name as a document has it: the reader stores ID, VALUE and
// NAME (any case) with a leading "@".
inline QString documentAttributeName(const QString& stored) {
  // Only the three names lose the "@", and they keep their stored case: "@Value" gives "Value",
  // while "@x" and "ID" stay as they are.
  if (stored.startsWith(u'@')) {
    const QString rest = stored.sliced(1).toUpper();
    if (rest == u"ID" || rest == u"VALUE" || rest == u"NAME") return stored.sliced(1);
  }
  return stored;
}

inline std::vector<std::pair<QString, QString>> attributesOf(const TXML_NodeElement& node) {
  std::vector<std::pair<QString, QString>> out;
  // A node without an attribute list gives no pairs; children that are no typed element are
  // skipped, and names keep their stored "@".
  if (const TStringListElement* list = node.Attributes()) {
    for (TElement* child : list->Elements()) {
      if (const auto* a = dynamic_cast<const TTypeElement*>(child)) {
        out.emplace_back(a->FName, a->GetAsString());
      }
    }
  }
  return out;
}

inline std::vector<TXML_NodeElement*> childNodes(const TXML_NodeElement& node) {
  std::vector<TXML_NodeElement*> out;
  // Only node children count, in stored order; other kinds of child are skipped.
  for (TElement* child : node.Elements()) {
    if (auto* n = dynamic_cast<TXML_NodeElement*>(child)) out.push_back(n);
  }
  return out;
}

inline bool blankOnly(const QString& s) {
  // The empty string counts as blank.
  return std::all_of(s.begin(), s.end(),
                     [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; });
}

// Empty when our node reads as ElementTree's element; else where it
// differs. A text of white space alone counts as no text on either side.
inline QString compareWithElementTree(const TXML_NodeElement& node, const QJsonObject& et,
                                      const QString& path = {}) {
  // here grows with each level, for example "/root/child", so a difference names the place where
  // it is.
  const QString here = path + u'/' + node.GetName();
  // A file that ElementTree could not parse reports its message at the root.
  if (et.contains(QStringLiteral("error"))) {
    return here + QStringLiteral(": ElementTree: ") + et.value(QStringLiteral("error")).toString();
  }
  if (et.value(QStringLiteral("tag")).toString() != node.GetName()) {
    return here + QStringLiteral(": tag ") + et.value(QStringLiteral("tag")).toString();
  }
  auto ours = attributesOf(node);
  // Names go back to document form, and pairs are sorted by name, then by value, to line up with
  // the script's sorted list; a stored "@ID" with "x", for example, becomes ("ID", "x").
  for (auto& [name, value] : ours) name = documentAttributeName(name);
  std::sort(ours.begin(), ours.end());
  const QJsonArray theirs = et.value(QStringLiteral("attrib")).toArray();
  if (static_cast<qsizetype>(ours.size()) != theirs.size()) {
    return here +
           QStringLiteral(": %1 attributes, ElementTree %2").arg(ours.size()).arg(theirs.size());
  }
  for (qsizetype i = 0; i < theirs.size(); ++i) {
    const QJsonArray pair = theirs[i].toArray();
    if (ours[static_cast<size_t>(i)].first != pair[0].toString() ||
        ours[static_cast<size_t>(i)].second != pair[1].toString()) {
      return here + QStringLiteral(": attribute %1=\"%2\", ElementTree %3=\"%4\"")
                        .arg(ours[static_cast<size_t>(i)].first,
                             ours[static_cast<size_t>(i)].second, pair[0].toString(),
                             pair[1].toString());
    }
  }
  const QJsonValue text = et.value(QStringLiteral("text"));
  const QString theirText = text.isNull() ? QString() : text.toString();
  // When our text is empty, ElementTree's may only be null or blank; a non-empty text must equal
  // theirs exactly, blanks included.
  if (node.FText.isEmpty() ? !blankOnly(theirText) : node.FText != theirText) {
    return here + QStringLiteral(": text \"%1\", ElementTree \"%2\"").arg(node.FText, theirText);
  }
  const auto children = childNodes(node);
  const QJsonArray theirChildren = et.value(QStringLiteral("children")).toArray();
  if (static_cast<qsizetype>(children.size()) != theirChildren.size()) {
    return here + QStringLiteral(": %1 children, ElementTree %2")
                      .arg(children.size())
                      .arg(theirChildren.size());
  }
  // Children are compared pairwise in order, and the first difference found further down is
  // returned at once.
  for (qsizetype i = 0; i < theirChildren.size(); ++i) {
    const QString d = compareWithElementTree(*children[static_cast<size_t>(i)],
                                             theirChildren[i].toObject(), here);
    if (!d.isEmpty()) return d;
  }
  return {};
}

// Empty when the two trees have the same names, attributes (in order) and
// texts; else where they differ.
inline QString compareTrees(const TXML_NodeElement& a, const TXML_NodeElement& b,
                            const QString& path = {}) {
  // Unlike the ElementTree comparison, names are compared as stored, attributes in order with
  // their "@", and texts exactly, blank-only ones included.
  const QString here = path + u'/' + a.GetName();
  if (a.GetName() != b.GetName()) return here + QStringLiteral(": name ") + b.GetName();
  if (attributesOf(a) != attributesOf(b)) return here + QStringLiteral(": attributes differ");
  if (a.FText != b.FText) {
    return here + QStringLiteral(": text \"%1\" read back as \"%2\"").arg(a.FText, b.FText);
  }
  const auto ca = childNodes(a);
  const auto cb = childNodes(b);
  if (ca.size() != cb.size()) return here + QStringLiteral(": number of children");
  for (size_t i = 0; i < ca.size(); ++i) {
    const QString d = compareTrees(*ca[i], *cb[i], here);
    if (!d.isEmpty()) return d;
  }
  return {};
}

// Random documents whose every name, attribute and text the writer must
// carry through: markup characters, quotes, tabs, line ends, blanks-only
// texts, Czech letters, characters beyond an 8-bit encoding and beyond the
// Basic Multilingual Plane.
class RandomXmlTrees {
 public:
  // The same seed always gives the same documents, since every choice comes from this one
  // generator.
  explicit RandomXmlTrees(uint32_t seed) : rng_(seed) {}

  // wide: names may use characters Windows-1250 cannot hold; astral: also
  // characters beyond the Basic Multilingual Plane. mixed: nodes with
  // children may carry a text too.
  Owned<TXML_FileElement> document(const QString& header, bool wide, bool mixed,
                                   bool astral = false) {
    // Kept for name(), which fill calls many times while building one document.
    astral_ = astral;
    auto file = Create<TXML_FileElement>();
    file->SetHeader(header);
    // The root gets a name like any other node, and fill then builds the tree below it from depth
    // 0.
    fill(file->NewNode(name(wide)), 0, wide, mixed);
    return file;
  }

  QString text() {
    static const QStringList kPieces = {
        QStringLiteral("a"),          QStringLiteral("Les"),    QStringLiteral(" "),
        QStringLiteral("  "),         QStringLiteral("\t"),     QStringLiteral("\n"),
        QStringLiteral("\r\n"),       QStringLiteral("\r"),     QStringLiteral("<"),
        QStringLiteral(">"),          QStringLiteral("&"),      QStringLiteral("&amp;"),
        QStringLiteral("\""),         QStringLiteral("'"),      QStringLiteral("]]>"),
        QStringLiteral("žluťoučký"),  QStringLiteral("Ř"),      QStringLiteral("€"),
        QStringLiteral("ø"),          QStringLiteral("жук"),    QStringLiteral("中"),
        QStringLiteral("\U0001F332"), QStringLiteral("\uFFFD"), QStringLiteral("x=1"),
        QStringLiteral("&#65;"),      QStringLiteral("--"),     QStringLiteral("?>"),
    };
    // Zero to six pieces, so a text may come out empty.
    const int n = pick(0, 6);
    QString out;
    for (int i = 0; i < n; ++i) out += kPieces[pick(0, static_cast<int>(kPieces.size()) - 1)];
    return out;
  }

 private:
  // Both bounds are inclusive.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  QString name(bool wide) {
    static const QStringList kNarrow = {
        QStringLiteral("a"),
        QStringLiteral("uzel"),
        QStringLiteral("Porost"),
        QStringLiteral("čára"),
        QStringLiteral("Ř_1"),
        QStringLiteral("a-b.c"),
        QStringLiteral("_x"),
        QStringLiteral("ID"),
        QStringLiteral("Name"),
        QStringLiteral("value"),
        QStringLiteral("Count"),
        QStringLiteral("Separator"),
        QStringLiteral("LoadFromFile"),
        QStringLiteral("Size"),
        QStringLiteral("šířka"),
    };
    static const QStringList kWide = {QStringLiteral("中文"), QStringLiteral("жук"),
                                      QStringLiteral("\U00010000x")};
    if (wide && pick(0, 4) == 0) {
      // When wide is set, one name in five comes from the wide list; the size minus 2 leaves out
      // the last entry, the one beyond the Basic Multilingual Plane, unless astral_ is set.
      return kWide[pick(0, static_cast<int>(kWide.size()) - (astral_ ? 1 : 2))];
    }
    return kNarrow[pick(0, static_cast<int>(kNarrow.size()) - 1)];
  }

  void fill(TXML_NodeElement* node, int depth, bool wide, bool mixed) {
    // Zero to four attributes are tried; a duplicate is skipped, so fewer may remain.
    const int attributes = pick(0, 4);
    QStringList used;
    for (int i = 0; i < attributes; ++i) {
      QString n = name(wide);
      const QString upper = n.toUpper();
      // ID, VALUE and NAME in any case get the "@" that the reader would store them with.
      if (upper == u"ID" || upper == u"VALUE" || upper == u"NAME") n.prepend(u'@');
      // Duplicates are judged by the name as written, since "@ID" and "ID" would land on the same
      // document attribute.
      if (used.contains(documentAttributeName(n))) continue;
      used.append(documentAttributeName(n));
      node->GetAttributes()->AddNameString(n, text());
    }
    // Nodes at depth 4 get no children, so a document is at most five levels deep.
    const int children = depth >= 4 ? 0 : pick(0, 3);
    for (int i = 0; i < children; ++i) fill(node->NewNode(name(wide)), depth + 1, wide, mixed);
    // Leaves always get a text, possibly an empty one; nodes with children get one only when mixed
    // is set, and then one time in three.
    if (children == 0 || (mixed && pick(0, 2) == 0)) node->SetText(text());
  }

  std::mt19937 rng_;
  bool astral_ = false;
};

}  // namespace velmo::test
