/*
 * Implements the XML element tree: file and node elements grow child nodes through AddXmlNode, and
 * each node keeps its attributes in a TStringListElement held by FAttributesHolder rather than as
 * a child. Attribute lookups and edits all go through Attributes(), which reads the holder's first
 * entry. GetAttributes and SetAttribute create that list on demand, SetAttributes replaces or
 * copies it, and BeforeDestruction destroys it. The class tables publish Header, Attributes and
 * Text for storage, plus the write-only NoAttributes and NextAttribute setters, which are never
 * stored.
 */
#include "persistence/XmlDocument.h"

#include "framework/ClassBuilder.h"
#include "framework/TextUtils.h"

namespace velmo {

namespace {

// The value of NextAttribute's text with one pair of surrounding quotes
// removed and doubled quotes inside reduced to one; other text as it is.
QString dequoted(const QString& value) {
  // Fewer than two characters cannot carry a pair of quotes, so a lone quote stays as it is.
  if (value.size() < 2) return value;
  const QChar quote = value.front();
  // Only a value that opens and closes with the same quote is unwrapped: ‹'x"› is returned
  // unchanged.
  if ((quote != u'"' && quote != u'\'') || value.back() != quote) return value;
  const QString inner = value.sliced(1, value.size() - 2);
  QString out;
  out.reserve(inner.size());
  for (qsizetype i = 0; i < inner.size(); ++i) {
    out += inner[i];
    // The second quote of a doubled pair is skipped, so inner ‹a""b› becomes ‹a"b›; a single quote
    // inside is kept.
    if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
  }
  return out;
}

}  // namespace

TXML_NodeElement* AddXmlNode(TEntity& parent, const QString& name) {
  auto* node = parent.AddElement(Create<TXML_NodeElement>(name));
  return node;
}

// ---- TXML_FileElement ------------------------------------------------------

TXML_NodeElement* TXML_FileElement::NewNode(const QString& name) {
  return AddXmlNode(*this, name);
}

TXML_NodeElement* TXML_FileElement::NewNode(const QString& name, const QString& text) {
  TXML_NodeElement* node = NewNode(name);
  node->SetText(text);
  return node;
}

TXML_NodeElement* TXML_FileElement::DocumentElement() const {
  // Children of other element types are skipped; nullptr when the file holds no node at all.
  for (TElement* child : Elements()) {
    if (auto* node = dynamic_cast<TXML_NodeElement*>(child)) return node;
  }
  return nullptr;
}

// ---- TXML_NodeElement ------------------------------------------------------

TXML_NodeElement* TXML_NodeElement::NewNode(const QString& name) {
  return AddXmlNode(*this, name);
}

TXML_NodeElement* TXML_NodeElement::NewNode(const QString& name, const QString& text) {
  TXML_NodeElement* node = NewNode(name);
  node->SetText(text);
  return node;
}

TStringListElement* TXML_NodeElement::Attributes() const {
  // The holder receives only string lists in this file, so its first entry is cast without a
  // check.
  return FAttributesHolder.IsEmpty() ? nullptr
                                     : static_cast<TStringListElement*>(FAttributesHolder.Get(0));
}

TStringListElement* TXML_NodeElement::GetAttributes() {
  if (TStringListElement* list = Attributes()) return list;
  // The created list is released to the holder, and reading back through Attributes() returns that
  // same pointer.
  FAttributesHolder.Add(Create<TStringListElement>().release());
  return Attributes();
}

void TXML_NodeElement::SetAttributes(TStringListElement* list) {
  TStringListElement* old = Attributes();
  // Setting the current list again must not destroy it before it is kept.
  if (list == old) return;
  if (old != nullptr) {
    // The old list is destroyed and its entry dropped before a new one is added, so the holder
    // never has more than one list.
    FAttributesHolder.FreeItem(old);
    FAttributesHolder.Remove(old);
  }
  if (list == nullptr) return;
  // A list that nobody holds or owns is adopted as it is. Any other list is copied: its name,
  // FSimple, FSeparator and a SelfCopy of each value entry, while other children are skipped.
  if (list->HolderCount() == 0 && list->GetOwnersCount() == 0) {
    FAttributesHolder.Add(list);
    return;
  }
  auto* copy = Create<TStringListElement>(list->FName).release();
  copy->FSimple = list->FSimple;
  copy->FSeparator = list->FSeparator;
  FAttributesHolder.Add(copy);
  for (TElement* child : list->Elements()) {
    if (const auto* value = dynamic_cast<const TTypeElement*>(child)) {
      if (Owned<TTypeElement> duplicate = value->SelfCopy()) copy->AddElement(std::move(duplicate));
    }
  }
}

bool TXML_NodeElement::GetNoAttributes() const {
  const TStringListElement* list = Attributes();
  return list == nullptr || list->Elements().empty();
}

void TXML_NodeElement::SetNoAttributes(bool none) {
  if (none) SetAttributes(nullptr);
}

void TXML_NodeElement::SetNextAttribute(const QString& text) {
  QString name;
  QString value;
  // When StringAsParameter rejects the text, the name it produced still gets an attribute, with an
  // empty value.
  if (!StringAsParameter(text, name, value)) {
    SetAttribute(name, QString());
    return;
  }
  SetAttribute(name, dequoted(value));
}

TTypeElement* TXML_NodeElement::FindAttribute(QStringView name) const {
  const TStringListElement* list = Attributes();
  if (list == nullptr) return nullptr;
  for (TElement* child : list->Elements()) {
    auto* value = dynamic_cast<TTypeElement*>(child);
    // The first entry with exactly that name wins; later duplicates are never reached.
    if (value != nullptr && value->GetName() == name) return value;
  }
  return nullptr;
}

QString TXML_NodeElement::AttributeValue(QStringView name) const {
  const TTypeElement* value = FindAttribute(name);
  return value ? value->GetAsString() : QString();
}

void TXML_NodeElement::SetAttribute(const QString& name, const QString& value) {
  // An existing attribute keeps its place in the list. Only a new name creates the list (through
  // GetAttributes) and appends.
  if (TTypeElement* existing = FindAttribute(name)) {
    existing->SetAsString(value);
    return;
  }
  GetAttributes()->AddNameString(name, value);
}

void TXML_NodeElement::BeforeDestruction() {
  // The list is held apart from the children, so it is destroyed here, before the base class tears
  // the children down.
  SetAttributes(nullptr);
  TOwnerEntity::BeforeDestruction();
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TXML_FileElement, "e_XML", b) {
  b.prop("Header", &TXML_FileElement::GetHeader, &TXML_FileElement::SetHeader);
}

// NextAttribute has no getter, so each write to it adds or changes one attribute and nothing reads
// it back.
VELMO_DEFINE_CLASS(TXML_NodeElement, "e_XML", b) {
  using N = TXML_NodeElement;
  b  // An empty list and no list mean the same; only a list with
     // attributes is worth storing (and reading creates one).
      .prop("Attributes", &N::GetAttributes, &N::SetAttributes)
      .stored(Stored::by(&N::HasAttributes))
      .prop("NoAttributes", &N::GetNoAttributes, &N::SetNoAttributes)
      .never()
      .prop("NextAttribute", nullptr, &N::SetNextAttribute)
      .never()
      .prop("Text", &N::GetText, &N::SetText);
}

}  // namespace velmo
