// Reads arbitrary bytes as an XML document, the way the application meets a
// damaged or hostile file. Besides the sanitizers' findings (crashes, leaks,
// undefined behaviour, hangs) it checks that whatever the writer accepts of
// what was read is well-formed enough to read back, without a message, as
// the same tree.

#include "persistence/Registration.h"
#include "persistence/XmlText.h"
#include "persistence/XmlTools.h"

#include "platform/Services.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// On a false condition prints the reason to stderr and aborts, so the fuzzer records the input as
// a crash and the log says which property failed.
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_xmlreader: %s\n", what);
    std::abort();
  }
}

// Swallows every message and error, so reading damaged input neither shows nor waits for anything.
class Silent final : public platform::UserMessages {
 public:
  void showMessage(const QString&) override {}
  void showError(const QString&) override {}
};

// A value as the writer puts it: characters no XML may hold become U+FFFD.
QString asWritten(const QString& text) {
  // Walks the UTF-16 units: a high surrogate followed by a low one is copied as a pair; any other
  // unit that isXmlChar rejects, including a lone surrogate, becomes U+FFFD.
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      out += text[i];
      out += text[++i];
      continue;
    }
    out += velmo::xml::isXmlChar(c) ? text[i] : QChar(0xFFFD);
  }
  return out;
}

// The attribute name the writer writes (one leading "@" removed).
QString writtenName(const QString& name) {
  // Removes one "@" only: "@id" gives "id", and "@@id" gives "@id".
  return name.startsWith(u'@') ? name.sliced(1) : name;
}

// Compares names, then text, then attributes in order, then the node-element children pair by
// pair, recursing. Only a's text and attribute values pass through asWritten, because b was read
// from the writer's output.
bool sameTree(const velmo::TXML_NodeElement& a, const velmo::TXML_NodeElement& b) {
  if (a.GetName() != b.GetName() || asWritten(a.FText) != b.FText) return false;
  std::vector<std::pair<QString, QString>> attributesA;
  std::vector<std::pair<QString, QString>> attributesB;
  for (const auto* node : {&a, &b}) {
    auto& out = node == &a ? attributesA : attributesB;
    if (const velmo::TStringListElement* list = node->Attributes()) {
      for (velmo::TElement* child : list->Elements()) {
        if (const auto* v = dynamic_cast<const velmo::TTypeElement*>(child)) {
          out.emplace_back(writtenName(v->FName),
                           node == &a ? asWritten(v->GetAsString()) : v->GetAsString());
        }
      }
    }
  }
  // Vector equality depends on order and counts duplicates, so reordered or dropped attributes
  // fail.
  if (attributesA != attributesB) return false;
  std::vector<velmo::TXML_NodeElement*> childrenA;
  std::vector<velmo::TXML_NodeElement*> childrenB;
  // Children of other element kinds are skipped on both sides.
  for (velmo::TElement* c : a.Elements()) {
    if (auto* n = dynamic_cast<velmo::TXML_NodeElement*>(c)) childrenA.push_back(n);
  }
  for (velmo::TElement* c : b.Elements()) {
    if (auto* n = dynamic_cast<velmo::TXML_NodeElement*>(c)) childrenB.push_back(n);
  }
  if (childrenA.size() != childrenB.size()) return false;
  for (size_t i = 0; i < childrenA.size(); ++i) {
    if (!sameTree(*childrenA[i], *childrenB[i])) return false;
  }
  return true;
}

}  // namespace

// Runs once before any input: registers the persistence classes so reading can create them, and
// installs the silent sink.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmo::RegisterPersistenceClasses();
  platform::setUserMessages(std::make_shared<Silent>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  velmo::XmlReadResult read = velmo::ReadXmlBytes(input, QStringLiteral("fuzz.xml"));
  // Reading from memory must yield a document even for garbage; only its ok() status may say the
  // read failed.
  check(read.document != nullptr, "bytes in memory always give a document");
  QString error;
  const QByteArray written = velmo::WriteXmlBytes(read.document.get(), &error);
  // An empty result is acceptable only as a refusal that comes with a reason.
  if (written.isEmpty()) {
    check(!error.isEmpty(), "a refused document without a reason");
    return 0;
  }
  velmo::XmlReadResult again = velmo::ReadXmlBytes(written, QStringLiteral("written.xml"));
  // Bytes the writer produced must read back with no complaint, and must give the same header and
  // tree.
  check(again.ok(), "what the writer wrote does not read back cleanly");
  check(again.document->FHeader == read.document->FHeader, "the header changed");
  const velmo::TXML_NodeElement* before = read.document->DocumentElement();
  const velmo::TXML_NodeElement* after = again.document->DocumentElement();
  check(before != nullptr && after != nullptr, "the document element is missing");
  check(sameTree(*before, *after), "the tree read back differs from the tree written");
  return 0;
}
