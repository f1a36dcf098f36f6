#pragma once
// XML documents as element trees: a file element with the declaration line
// and the document's nodes; each node a name, its attributes, one text and
// its child nodes. The reader and writer (persistence/XmlTools.h) move such
// trees to and from files.

#include "framework/Element.h"
#include "framework/ValueLists.h"

#include <QString>

namespace velmo {

class TXML_NodeElement;

// Builds a node with that name, adds it as the last child of parent and
// returns it.
TXML_NodeElement* AddXmlNode(TEntity& parent, const QString& name);

class TXML_FileElement : public TOwnerEntity {
  VELMO_CLASS(TXML_FileElement, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  // The declaration line, e.g. ‹<?xml version="1.0" encoding="Windows-1250" ?>›.
  QString FHeader;
  QString GetHeader() const { return FHeader; }
  void SetHeader(const QString& header) { FHeader = header; }

  TXML_NodeElement* NewNode(const QString& name);
  TXML_NodeElement* NewNode(const QString& name, const QString& text);

  // The first child that is a node: the document element.
  TXML_NodeElement* DocumentElement() const;
};

class TXML_NodeElement : public TOwnerEntity {
  VELMO_CLASS(TXML_NodeElement, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  QString FText;
  QString GetText() const { return FText; }
  void SetText(const QString& text) { FText = text; }

  TXML_NodeElement* NewNode(const QString& name);
  TXML_NodeElement* NewNode(const QString& name, const QString& text);

  // The attribute list: owned by the node, not one of its children; each
  // attribute one value element named by the attribute. GetAttributes
  // creates an empty list when there is none; Attributes() does not.
  TStringListElement* GetAttributes();
  TStringListElement* Attributes() const;
  // Destroys the old list and keeps the new one. A list that something
  // else already holds (an entity, another node) is not taken away from
  // it: the node keeps a copy of its entries instead.
  void SetAttributes(TStringListElement* list);
  // True when there is no list or it is empty. Writing true destroys the
  // list; writing false does nothing.
  bool GetNoAttributes() const;
  void SetNoAttributes(bool none);
  bool HasAttributes() const { return !GetNoAttributes(); }
  // "name=value" (outer blanks removed, one pair of surrounding quotes or
  // apostrophes taken off the value, doubled ones inside reduced to one);
  // text without "=" names an attribute with an empty value.
  void SetNextAttribute(const QString& text);

  // Attributes by exact name (XML names are case-sensitive). Setting
  // changes the value of the first attribute of that name or appends one;
  // it never reaches a published property of the list, so attributes named
  // "Count", "Separator" or "LoadFromFile" are attributes like any other.
  TTypeElement* FindAttribute(QStringView name) const;
  bool HasAttribute(QStringView name) const { return FindAttribute(name) != nullptr; }
  QString AttributeValue(QStringView name) const;
  void SetAttribute(const QString& name, const QString& value);

 protected:
  void BeforeDestruction() override;

 private:
  // Holds the attribute list without making it a child. An entry here
  // counts as a holder, so no other node takes the same list, and a list
  // destroyed from elsewhere leaves no dangling entry behind.
  TSuperList FAttributesHolder{this};
};

}  // namespace velmo
