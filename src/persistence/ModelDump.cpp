#include "persistence/ModelDump.h"

#include "framework/PropertyAccess.h"
#include "framework/TreeWalk.h"
#include "persistence/StoredProperties.h"

#include <QStringBuilder>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmo {

namespace {

QString hex4(char16_t c) {
  return QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0'));
}

// The letter after the backslash of a character's short escape (n for a
// line feed), or 0 when it has none.
char16_t shortEscape(char16_t c) {
  switch (c) {
    case u'\\':
    case u'"':
      return c;
    case u'\n':
      return u'n';
    case u'\r':
      return u'r';
    case u'\t':
      return u't';
    default:
      return 0;
  }
}

// Backslash, double quote and control characters escaped C-style; a lone
// surrogate (no character at all) becomes U+FFFD so that the output is
// valid UTF-8.
QString escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (const char16_t letter = shortEscape(c)) {
      out += u'\\';
      out += QChar(letter);
    } else if (c < 0x20 || c == 0x7F) {
      out += QStringLiteral("\\u") + hex4(c);
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += text[i];
      out += text[++i];
    } else if (QChar::isSurrogate(c)) {
      out += QChar(0xFFFD);
    } else {
      out += text[i];
    }
  }
  return out;
}

QString quoted(const QString& text) {
  return u'"' + escaped(text) + u'"';
}

// Walks the tree in pre-order. visit(e, depth, first) is called at every
// place of an element in a child list, the root's at depth 0; first is false
// at the places after an element's first, whose children are not walked
// again. Otherwise visit answers whether to walk e's children, and after the
// last of them close(depth of e) is called.
template <class Visit, class Close>
void walkPlaces(TElement* root, Visit&& visit, Close&& close) {
  TreeWalk walk(WalkEdges::Children);
  std::vector<char> descended;  // per open element: its children are walked
  walk.enter = [&](const TreeWalk::Step& step) {
    const bool descend =
        visit(step.element, step.depth - 1, true) && step.element->AsEntity() != nullptr;
    descended.push_back(descend ? 1 : 0);
    return descend ? TreeWalk::Descend::Yes : TreeWalk::Descend::No;
  };
  auto laterPlace = [&](const TreeWalk::Step& step) { visit(step.element, step.depth - 1, false); };
  walk.again = laterPlace;
  walk.cycle = laterPlace;
  walk.leave = [&](const TreeWalk::Step& step) {
    const bool walked = descended.back() != 0;
    descended.pop_back();
    if (walked) close(step.depth - 1);
  };
  walk.Run(root);
}

template <class Visit>
void walkPlaces(TElement* root, Visit&& visit) {
  walkPlaces(root, std::forward<Visit>(visit), [](int) {});
}

// The elements of the tree in dump order (pre-order, each at its first
// place) and the labels of those that are met more than once.
class Plan {
 public:
  // What the file can hold of each class; zeros of properties whose class
  // default is not zero are written, so they are shown too.
  mutable StorableProperties storable;

  explicit Plan(TElement* root) {
    if (root == nullptr) return;
    walkPlaces(root, [this](TElement* e, int, bool first) {
      ++places_[e];
      if (first) order_.push_back(e);
      return true;
    });

    std::unordered_set<const TElement*> labelled;
    for (const auto& [element, count] : places_) {
      if (count > 1) labelled.insert(element);
    }
    for (TElement* e : order_) {
      for (const PropertyInfo& p : e->classInfo().properties) {
        if (p.kind != TypeKind::tkClass) continue;
        const auto entry = storedEntry(*e, p);
        if (entry && entry->kind == StoredEntry::Kind::Reference &&
            places_.contains(entry->element)) {
          labelled.insert(entry->element);
        }
      }
    }
    int next = 0;
    for (TElement* e : order_) {
      if (labelled.contains(e)) labels_[e] = ++next;
    }
  }

  const std::vector<TElement*>& order() const { return order_; }
  bool inTree(const TElement* e) const { return places_.contains(e); }
  // "#n", or empty for an element met once.
  QString label(const TElement* e) const {
    const auto it = labels_.find(e);
    return it == labels_.end() ? QString() : QStringLiteral("#%1").arg(it->second);
  }

 private:
  std::unordered_map<const TElement*, int> places_;  // child-list places (the root: 1)
  std::vector<TElement*> order_;
  std::unordered_map<const TElement*, int> labels_;
};

// `<class> "<name>"`, the name only when the element stores one.
QString title(const TElement& e) {
  QString text = e.className();
  if (e.StoreName()) text += u' ' + quoted(e.GetName());
  return text;
}

QString referenceText(const Plan& plan, const TElement& target) {
  QString text = u'@' + title(target);
  const QString label = plan.label(&target);
  if (!label.isEmpty()) text += u' ' + label;
  return text;
}

struct PropertyText {
  QString name;
  QString text;
  bool reference;              // already in its escaped, readable form
  TElement* target = nullptr;  // the element a reference names
};

// The stored properties of an element with their texts, in class order.
std::vector<PropertyText> propertyTexts(const Plan& plan, TElement& e) {
  std::vector<PropertyText> texts;
  for (const StorableProperty& storable : plan.storable.of(e.classInfo())) {
    const PropertyInfo& p = *storable.property;
    const auto entry = storedEntry(e, storable);
    if (!entry) continue;
    switch (entry->kind) {
      case StoredEntry::Kind::Reference:
        texts.push_back({p.name, referenceText(plan, *entry->element), true, entry->element});
        break;
      case StoredEntry::Kind::FailedReference:
        texts.push_back({p.name, QStringLiteral("@?"), true, nullptr});
        break;
      default:
        texts.push_back({p.name, FillWithData(&e, p), false, nullptr});
        break;
    }
  }
  return texts;
}

size_t childCount(const TEntity* entity) {
  size_t count = 0;
  if (entity != nullptr) {
    for (const TElement* child : entity->Elements()) count += child != nullptr ? 1 : 0;
  }
  return count;
}

// The indentation of a line at `level`. Files may nest thousands of levels
// deep, and indenting every line by its full depth would make the dump grow
// with the square of the depth; past kMaxIndentLevel lines stay where they
// are (the JSON brackets still say the nesting).
constexpr int kMaxIndentLevel = 100;
QString indentOf(int level) {
  return QString(2 * std::min(level, kMaxIndentLevel), u' ');
}

// An element that only a property refers to is written in place of the
// reference; the dump shows it there too, indented beneath the property.
// expanding holds the elements being shown so, so a reference cycle among
// such elements ends.
QString dumpText(TElement* root, int baseLevel, std::unordered_set<const TElement*>& expanding) {
  const Plan plan(root);
  expanding.insert(root);
  QString out;
  auto dumpElement = [&](TElement* e, int level) {
    const QString indent = indentOf(level);
    out += indent + title(*e);
    const QString label = plan.label(e);
    if (!label.isEmpty()) out += u' ' + label;
    out += u'\n';
    for (const auto& [name, text, reference, target] : propertyTexts(plan, *e)) {
      out += indent + QStringLiteral("  ") + name + QStringLiteral(" = ") +
             (reference ? text : escaped(text)) + u'\n';
      if (target != nullptr && !plan.inTree(target) && !expanding.contains(target)) {
        out += dumpText(target, level + 2, expanding);
      }
    }
  };
  walkPlaces(root, [&](TElement* e, int depth, bool first) {
    const int level = baseLevel + depth;
    if (first) {
      dumpElement(e, level);
    } else {
      out += indentOf(level) + title(*e) + QStringLiteral(" -> ") + plan.label(e) + u'\n';
    }
    return true;
  });
  expanding.erase(root);
  return out;
}

QString dumpText(TElement* root) {
  std::unordered_set<const TElement*> expanding;
  return dumpText(root, 0, expanding);
}

QString dumpJson(TElement* root) {
  const Plan plan(root);
  QString out;
  const auto indent = indentOf;
  // An object's level is twice its depth: its children array lies between.
  auto levelOf = [](int depth) { return 2 * depth; };
  // Per depth: a place has been written in the children array open there.
  std::vector<bool> any{false};

  // Writes the object of e up to its open children array, or the whole
  // object when it has no children; true in the first case.
  auto open = [&](TElement* e, int level) {
    const QString in = indent(level + 1);
    out += QStringLiteral("{\n") + in + QStringLiteral("\"class\": ") + quoted(e->className());
    const QString label = plan.label(e);
    if (!label.isEmpty())
      out += QStringLiteral(",\n") + in + QStringLiteral("\"id\": ") + quoted(label);
    const auto properties = propertyTexts(plan, *e);
    out += QStringLiteral(",\n") + in + QStringLiteral("\"properties\": {");
    bool first = true;
    for (const auto& [name, text, reference, target] : properties) {
      out += (first ? QStringLiteral("\n") : QStringLiteral(",\n")) + indent(level + 2) +
             quoted(name) + QStringLiteral(": ") + quoted(text);
      first = false;
    }
    out += properties.empty() ? QStringLiteral("}") : u'\n' + in + u'}';
    out += QStringLiteral(",\n") + in + QStringLiteral("\"children\": [");
    if (childCount(e->AsEntity()) == 0) {
      out += QStringLiteral("]\n") + indent(level) + u'}';
      return false;
    }
    return true;
  };

  walkPlaces(
      root,
      [&](TElement* e, int depth, bool first) {
        const int level = levelOf(depth);
        if (depth > 0) {
          out += any[static_cast<size_t>(depth)] ? QStringLiteral(",\n") : QStringLiteral("\n");
          any[static_cast<size_t>(depth)] = true;
          out += indent(level);
        }
        if (!first) {
          out += QStringLiteral("{\"class\": ") + quoted(e->className()) +
                 QStringLiteral(", \"ref\": ") + quoted(plan.label(e)) + u'}';
          return false;
        }
        if (!open(e, level)) return false;
        any.resize(static_cast<size_t>(depth) + 2);
        any[static_cast<size_t>(depth) + 1] = false;
        return true;
      },
      [&](int depth) {
        const int level = levelOf(depth);
        out += u'\n' + indent(level + 1) + QStringLiteral("]\n") + indent(level) + u'}';
      });
  out += u'\n';
  return out;
}

}  // namespace

QString DumpModel(TElement* root, DumpFormat format) {
  if (root == nullptr) return format == DumpFormat::Json ? QStringLiteral("null\n") : QString();
  return format == DumpFormat::Json ? dumpJson(root) : dumpText(root);
}

ModelCensus CountModel(TElement* root) {
  ModelCensus census;
  if (root == nullptr) return census;
  std::unordered_set<const ClassInfo*> classes;
  // What a file of the tree holds: children and the elements its stored
  // references lead to.
  TreeWalk walk;
  walk.edges = [](TElement& e, std::vector<TElement*>& out) {
    CollectEdges(e, WalkEdges::Children, out);
    for (const PropertyInfo& p : e.classInfo().properties) {
      if (p.kind != TypeKind::tkClass) continue;
      const auto entry = storedEntry(e, p);
      if (entry && entry->kind == StoredEntry::Kind::Reference) out.push_back(entry->element);
    }
  };
  walk.enter = [&](const TreeWalk::Step& step) {
    ++census.elements;
    classes.insert(&step.element->classInfo());
    return TreeWalk::Descend::Yes;
  };
  walk.Run(root);
  census.classes = static_cast<qint64>(classes.size());
  return census;
}

}  // namespace velmo
