/*
 * Reads an XML Schema into a new TDTDModel. DoIt loads the schema document through LoadXML (a
 * temporary TXMLLoad), then ProcessXML creates the model as Output and walks the document. Walk
 * recurses node by node with a Context (current element and current attribute type) passed by
 * value, so what a node sets applies only to its descendants. Namespace declarations are pushed
 * per node and popped after its children, and includes recurse through Include, LoadXML and
 * WalkDocument, guarded by includeChain_ and included_. ReadSchemaFile and ReadSchemaText run the
 * tool silently and hand the model to the caller.
 */
#include "persistence/XsdLoad.h"

#include "framework/ClassBuilder.h"
#include "framework/TextUtils.h"
#include "framework/Values.h"

#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmo {

namespace {

// The namespace URI that IsSchemaConstruct compares prefixes against.
const QString kSchemaNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema");

QString quoted(const QString& text) {
  return u'"' + text + u'"';
}

// "name" and "value" are stored by the reader as "@name" and "@value".
QString attribute(const TXML_NodeElement& node, const QString& name) {
  // The "@" form is looked up first, so it wins when a node has both forms of the name.
  if (const TTypeElement* a = node.FindAttribute(u'@' + name)) return a->GetAsString();
  return node.AttributeValue(name);
}

bool hasAttribute(const TXML_NodeElement& node, const QString& name) {
  return node.HasAttribute(u'@' + name) || node.HasAttribute(name);
}

QString canonicalPath(const QString& path) {
  const QFileInfo info(path);
  // canonicalFilePath is empty for a file that does not exist; the absolute path then still gives
  // a stable key for the cycle and repeat checks.
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

QString TXSDLoad::NumberToPropertyName(int number) {
  // Only number 2 is added here; 0 and 1 are answered by TXMLTool.
  if (number == 2) return QStringLiteral("RootElementName");
  return TXMLTool::NumberToPropertyName(number);
}

void TXSDLoad::DoIt() {
  TTool::DoIt();
  // Reports, error and include state are reset, so one tool can be run again.
  ClearReports();
  FError = kErrorNone;
  includeChain_.clear();
  included_.clear();
  namespaces_.clear();
  StartProgress(FComment, 0, 0);
  SetProgressText(QStringLiteral("xsd loading..."));
  platform::processPendingEvents();
  // Null unless Input is a string element; with one, LoadXML reads that text instead of the file.
  TElement* input = dynamic_cast<TStringElement*>(GetInput());
  FDirectory = FFileName.isEmpty() ? QString() : QFileInfo(FFileName).absolutePath();
  TXML_FileElement* document = LoadXML(FFileName, input);
  SetProgressText(QStringLiteral("xsd processing..."));
  platform::processPendingEvents();
  // Called even when the document is null, so Output is a model in every case, possibly empty.
  ProcessXML(document);
}

TXML_FileElement* TXSDLoad::LoadXML(const QString& fileName, TElement* input) {
  auto* loader = AddElement(Create<TXMLLoad>());
  loader->SetFileName(fileName);
  loader->FComment = FComment;
  // A silent run stays silent in the loader too; its texts are then kept here through KeepReports.
  loader->SetShowMessages(ShowsMessages());
  loader->SetInput(input);
  loader->DoIt();
  auto* document = dynamic_cast<TXML_FileElement*>(loader->GetOutput());
  // Any loader error becomes kErrorRead, including errors from an included file; a later
  // successful read does not clear it.
  if (loader->GetError() != TXMLLoader::kErrorNone) FError = kErrorRead;
  KeepReports(loader->Messages(), loader->Warnings());
  FreeElement(loader);
  // The document is made a child of this tool after the loader is freed.
  if (document != nullptr) AddElement(document);
  return document;
}

void TXSDLoad::ProcessXML(TXML_FileElement* document) {
  // The model leaves Create's ownership and becomes Output; model_ is weak, so Walk stops if the
  // model is gone.
  auto* model = Create<TDTDModel>().release();
  SetOutput(model);
  model_ = model;
  if (document != nullptr) {
    // Without a file name, "schema" in FDirectory stands for the text input, so its includes
    // resolve against FDirectory.
    const QString path =
        FFileName.isEmpty() ? QDir(FDirectory).filePath(QStringLiteral("schema")) : FFileName;
    WalkDocument(document, path);
  }
  if (FRootElementName.isEmpty()) FRootElementName = QStringLiteral("DATAISLH");
  // The root element is looked up only after the whole walk, includes included, so it may be
  // declared in any file.
  model->SetRootElement(model->GetDTDElements()->FindElement(FRootElementName));
}

void TXSDLoad::WalkDocument(TXML_FileElement* document, const QString& path) {
  const QString canonical = canonicalPath(path);
  // Pushed before walking so an Include inside this file sees it as still being read; marked as
  // read so later includes of it are skipped.
  includeChain_.push_back(canonical);
  included_.insert(canonical);
  // The including file's namespace declarations are set aside, so an included file starts with
  // none; they are restored afterwards.
  const std::vector<std::pair<QString, QString>> outer = std::move(namespaces_);
  namespaces_.clear();
  for (TElement* child : document->Elements()) {
    // Every top-level node starts with an empty context at depth 0.
    if (auto* node = dynamic_cast<TXML_NodeElement*>(child)) Walk(node, Context{}, 0);
  }
  namespaces_ = outer;
  includeChain_.pop_back();
}

QString TXSDLoad::NamespaceOf(const QString& prefix) const {
  // Searched from the innermost declaration, so a redeclared prefix shadows the outer one; an
  // undeclared prefix gives an empty string.
  for (size_t i = namespaces_.size(); i-- > 0;) {
    if (namespaces_[i].first == prefix) return namespaces_[i].second;
  }
  return {};
}

bool TXSDLoad::IsSchemaConstruct(const QString& name) const {
  const qsizetype colon = name.indexOf(u':');
  const QString prefix = colon < 0 ? QString() : name.left(colon);
  bool declared = false;
  for (size_t i = namespaces_.size(); i-- > 0;) {
    if (namespaces_[i].first == prefix) {
      declared = true;
      break;
    }
  }
  // Examples: "xs:element" with xs undeclared, or declared for the schema namespace, is a
  // construct; with xs declared for another URI it is not. "element" counts only under a default
  // namespace equal to the schema URI.
  if (colon < 0) return declared && NamespaceOf(prefix) == kSchemaNamespace;
  return !declared || NamespaceOf(prefix) == kSchemaNamespace;
}

void TXSDLoad::Include(const QString& location) {
  // Relative locations resolve against the directory of the file currently being read, or
  // FDirectory for the first one.
  const QString directory =
      includeChain_.empty() ? FDirectory : QFileInfo(includeChain_.back()).absolutePath();
  const QString path = GetAbsolutePath(directory, location);
  const QString canonical = canonicalPath(path);
  // Checked before included_, because the files in the chain are already in included_ and would
  // otherwise be skipped without a report.
  if (std::find(includeChain_.begin(), includeChain_.end(), canonical) != includeChain_.end()) {
    Report(QStringLiteral("CHYBA při načítání schématu: soubor ") + quoted(location) +
           QStringLiteral(" vkládá sám sebe (cyklické vložení)"));
    return;
  }
  // A file read before is skipped silently, so shared includes add their declarations once.
  if (included_.contains(canonical)) return;
  // The chain holds the first file plus the includes in progress; at 17 entries (16 nested
  // includes) a further include is refused.
  if (static_cast<int>(includeChain_.size()) > kMaxIncludeDepth) {
    Report(QStringLiteral("CHYBA při načítání schématu: soubory jsou vloženy hlouběji než %1 "
                          "úrovní")
               .arg(kMaxIncludeDepth));
    return;
  }
  TXML_FileElement* document = LoadXML(path);
  // Marked as read even when reading failed, so a bad file is not read and reported again.
  included_.insert(canonical);
  if (document != nullptr) WalkDocument(document, path);
}

void TXSDLoad::Walk(TXML_NodeElement* node, Context context, int depth) {
  TDTDModel* model = model_.get();
  // Deeper nodes are skipped silently together with everything below them.
  if (model == nullptr || depth > TXMLLoader::kMaxDepth) return;
  // The node's own namespace declarations are in scope for it and inside it.
  const size_t scope = namespaces_.size();
  if (const TStringListElement* list = node->Attributes()) {
    for (TElement* child : list->Elements()) {
      const auto* a = dynamic_cast<const TTypeElement*>(child);
      if (a == nullptr) continue;
      const QString& name = a->FName;
      if (name == u"xmlns") {
        namespaces_.emplace_back(QString(), a->GetAsString());
      } else if (name.startsWith(QLatin1String("xmlns:"))) {
        namespaces_.emplace_back(name.sliced(6), a->GetAsString());
      }
    }
  }
  const QString qualified = node->GetName();
  const QString local = qualified.contains(u':') ? LocalName(qualified) : qualified;
  const bool construct = IsSchemaConstruct(qualified);
  bool descend = true;
  if (construct) {
    if (local == u"annotation") {
      // Nothing below an annotation is walked.
      descend = false;
    } else if (local == u"element") {
      const bool reference = node->HasAttribute(QStringLiteral("ref"));
      // A reference names its element by the local part of "ref"; a declaration uses "name".
      const QString name = reference ? LocalName(node->AttributeValue(QStringLiteral("ref")))
                                     : attribute(*node, QStringLiteral("name"));
      if (!name.isEmpty()) {
        TDTDModelElement* e = model->GetDTDElement(name);
        // A nested element is added once to the enclosing element's children; an element nested in
        // itself is not added.
        if (context.element != nullptr && context.element != e) {
          TDTDElements* children = context.element->GetDTDElements();
          if (children->IndexOf(e) < 0) children->AddElement(e);
        }
        if (node->HasAttribute(QStringLiteral("type"))) {
          e->Setxs_Type(model->GetType(LocalName(node->AttributeValue(QStringLiteral("type")))));
        }
        // Only a declaration becomes the context, so its content attaches to it; a reference adds
        // nothing beneath.
        if (!reference) context.element = e;
      }
    } else if (local == u"include") {
      if (node->HasAttribute(QStringLiteral("schemaLocation"))) {
        Include(node->AttributeValue(QStringLiteral("schemaLocation")));
      }
    } else if (local == u"complexType") {
      const QString name = attribute(*node, QStringLiteral("name"));
      // A named complex type becomes the context, so its content attaches to the type that "type"
      // attributes link to; an anonymous one keeps the enclosing element.
      if (!name.isEmpty()) context.element = model->GetType(name);
    } else if (local == u"attribute") {
      const QString name = attribute(*node, QStringLiteral("name"));
      // An attribute needs an element context; it becomes context.type so nested types and facets
      // apply to it.
      if (!name.isEmpty() && context.element != nullptr) {
        Txs_Attribute* a = context.element->GetAttributes()->AddAttribute(name, QString());
        context.type = a;
        if (node->HasAttribute(QStringLiteral("type"))) {
          a->Setxs_AType(
              model->AddSimleType(LocalName(node->AttributeValue(QStringLiteral("type")))));
        }
      }
    } else if (local == u"union") {
      if (context.type != nullptr) {
        auto* u = Create<Txs_Union>().release();
        // The union becomes the attribute's type, and then the context, so nested simple types are
        // added as its members.
        context.type->Setxs_AType(u);
        // Member types named in the attribute come first, in their order.
        const QStringList members =
            node->AttributeValue(QStringLiteral("memberTypes"))
                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString& member : members)
          u->Setxs_AType(model->AddSimleType(LocalName(member)));
        context.type = u;
      }
    } else if (local == u"simpleType") {
      const QString name = attribute(*node, QStringLiteral("name"));
      auto* currentUnion = dynamic_cast<Txs_Union*>(context.type.get());
      // Inside a union each simple type is set as a member and the union stays the context;
      // outside, the new type becomes the context and takes the facets below it.
      if (!name.isEmpty()) {
        Txs_AttributeType* t = model->AddSimleType(name);
        if (currentUnion != nullptr) {
          currentUnion->Setxs_AType(t);
        } else {
          context.type = t;
        }
      } else if (context.type != nullptr) {
        auto* t = Create<Txs_AttributeType>(QStringLiteral("simpleType")).release();
        context.type->Setxs_AType(t);
        if (currentUnion == nullptr) context.type = t;
      }
    } else if (context.type != nullptr) {
      const bool facet = local == u"enumeration" || local == u"pattern" || local == u"length" ||
                         local == u"minLength" || local == u"maxLength" ||
                         local == u"minInclusive" || local == u"maxInclusive";
      if (local == u"restriction") {
        if (node->HasAttribute(QStringLiteral("base"))) {
          // When the type gives no restriction, the base is dropped.
          if (Txs_Restriction* r = context.type->GetRestriction()) {
            r->Fbase = node->AttributeValue(QStringLiteral("base"));
          }
        }
      } else if (facet && hasAttribute(*node, QStringLiteral("value"))) {
        const QString value = attribute(*node, QStringLiteral("value"));
        Txs_Restriction* r = context.type->GetRestriction();
        if (r != nullptr) {
          if (local == u"enumeration") {
            r->AddEnumeration(value);
          } else if (local == u"pattern") {
            // Patterns of one restriction: a value matching any of them will do.
            r->SetPattern(r->FUsePattern && !r->FPattern.isEmpty() ? r->FPattern + u'|' + value
                                                                   : value);
            r->FUsePattern = true;
          } else if (local == u"minInclusive") {
            r->FminInclusive = value;
            r->FUseminInclusive = true;
          } else if (local == u"maxInclusive") {
            r->FmaxInclusive = value;
            r->FUsemaxInclusive = true;
          } else {
            // Length facets need a whole number from 0 to INT32_MAX; "-1" or "abc" is sent to the
            // protocol and ignored.
            const std::optional<int64_t> n = parseInt64(value.trimmed());
            if (!n || *n < 0 || *n > INT32_MAX) {
              Protocol(QStringLiteral("xsd: %1 value %2 is not a length; ignored")
                           .arg(local, quoted(value)));
            } else if (local == u"length") {
              r->F_Length = static_cast<int32_t>(*n);
              r->FUse_Length = true;
            } else if (local == u"minLength") {
              r->FminLength = static_cast<int32_t>(*n);
              r->FuseminLength = true;
            } else {
              r->FmaxLength = static_cast<int32_t>(*n);
              r->FusemaxLength = true;
            }
          }
        }
      }
    }
  }
  if (descend) {
    for (TElement* child : node->Elements()) {
      if (auto* childNode = dynamic_cast<TXML_NodeElement*>(child)) {
        Walk(childNode, context, depth + 1);
      }
    }
  }
  // Drops this node's namespace declarations, so they do not reach its siblings.
  namespaces_.resize(scope);
}

// ---- one-call reading ------------------------------------------------------

namespace {

SchemaReadResult runSchemaReader(TXSDLoad& loader) {
  loader.SetShowMessages(false);
  loader.DoIt();
  SchemaReadResult result;
  // The model is taken out of Output and Output cleared, so the result alone owns it.
  result.model.reset(dynamic_cast<TDTDModel*>(loader.GetOutput()));
  loader.SetOutput(nullptr);
  result.error = loader.GetError();
  result.messages = loader.Messages();
  result.warnings = loader.Warnings();
  return result;
}

}  // namespace

SchemaReadResult ReadSchemaFile(const QString& path) {
  auto loader = Create<TXSDLoad>();
  loader->SetFileName(path);
  return runSchemaReader(*loader);
}

SchemaReadResult ReadSchemaText(const QString& text, const QString& baseDirectory) {
  auto input = Create<TStringElement>(text);
  auto loader = Create<TXSDLoad>();
  loader->SetInput(input.get());
  // The file name only places the text in baseDirectory: FDirectory becomes baseDirectory and
  // includes resolve against it.
  loader->SetFileName(QDir(baseDirectory).filePath(QStringLiteral("schema.xsd")));
  return runSchemaReader(*loader);
}

// ---- class table -----------------------------------------------------------

VELMO_DEFINE_CLASS(TXSDLoad, "t_XML", b) {
  // Exposes the root element name as the tool's "RootElementName" property.
  b.prop("RootElementName", &TXSDLoad::GetRootElementName, &TXSDLoad::SetRootElementName);
}

}  // namespace velmo
