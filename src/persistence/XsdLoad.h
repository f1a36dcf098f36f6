#pragma once
// Schema models read from XML Schema files. The schema is read with the
// XML reader and walked node by node; each schema construct adds to the
// model what it declares (elements, complex types, attributes, simple
// types, unions, restrictions and their facets). Constructs outside that
// list, and those that need a context they lack (an attribute outside any
// element, a facet outside any type), are ignored; so are annotations.
//
// Schema constructs are recognised by namespace: a name whose prefix is
// declared for the XML Schema namespace, or an unprefixed name under that
// default namespace. A prefix declared for no namespace at all is taken at
// its word (older schemas were written so); a name without a prefix and
// without that default namespace is not a schema construct.
//
// Includes are read relative to the including file; a file already read
// is not read again, and an include that leads back to a file still being
// read is reported and skipped.

#include "persistence/SchemaModel.h"
#include "persistence/XmlTools.h"

#include <QSet>

#include <vector>

namespace velmo {

class TXSDLoad : public TXMLTool {
  VELMO_CLASS(TXSDLoad, TXMLTool)

 public:
  TXSDLoad() = default;

  enum : int32_t {
    kErrorNone = 0,
    kErrorRead = 1,  // the schema (or an included file) could not be read
  };
  // Includes nest at most this deep.
  static constexpr int kMaxIncludeDepth = 16;

  // 0 "FileName", 1 "Comment", 2 "RootElementName".
  QString NumberToPropertyName(int number) override;
  // Reads FileName (or Input, a string element with the schema's text)
  // and leaves the new model as Output, which the caller then owns.
  void DoIt() override;

  QString GetRootElementName() const { return FRootElementName; }
  void SetRootElementName(const QString& name) { FRootElementName = name; }
  QString SchemaDirectory() const { return FDirectory; }

  // Reads a schema file with a TXMLLoad; the document becomes a child of
  // this tool. Null when it could not be read.
  TXML_FileElement* LoadXML(const QString& fileName, TElement* input = nullptr);
  void ProcessXML(TXML_FileElement* document);

 private:
  // What the walk stands in. Weak: a later construct may replace (and so
  // free) a type an outer node still names.
  struct Context {
    WeakRef<TDTDModelElement> element;
    WeakRef<Txs_Attribute> type;
  };
  void WalkDocument(TXML_FileElement* document, const QString& path);
  void Walk(TXML_NodeElement* node, Context context, int depth);
  bool IsSchemaConstruct(const QString& name) const;
  void Include(const QString& location);
  QString NamespaceOf(const QString& prefix) const;

  QString FDirectory;
  QString FRootElementName;
  WeakRef<TDTDModel> model_;
  // Files being read (the include chain) and files read.
  std::vector<QString> includeChain_;
  QSet<QString> included_;
  // Namespace declarations in scope, innermost last: (prefix, URI).
  std::vector<std::pair<QString, QString>> namespaces_;
};

// Reads a schema without showing anything: the model (null when the schema
// could not be read) and the texts of the reading.
struct SchemaReadResult {
  Owned<TDTDModel> model;
  int32_t error = 0;
  QStringList messages;
  QStringList warnings;
};
SchemaReadResult ReadSchemaFile(const QString& path);
// The schema's text; includes resolve against baseDirectory.
SchemaReadResult ReadSchemaText(const QString& text, const QString& baseDirectory);

}  // namespace velmo
