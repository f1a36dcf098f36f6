#pragma once
// Element trees as readable text, for people and scripts (the velmo tool).
//
// Text: one line per element, its class and, when it stores one, its name in
// double quotes; beneath it, indented by two spaces, its stored properties
// as "Name = text" (the registry's text form; exactly the properties a model
// file holds for it), then its children.
//
// JSON: {"class": …, "properties": {name: text, …}, "children": [ … ]},
// properties in class order.
//
// An element met again (a child shared by several entities, or a child list
// that leads back to an entity being dumped) is dumped at its first place
// only and labelled "#n"; each later place is a back-reference: the line
// `<class> "<name>" -> #n`, or {"class": …, "ref": "#n"} in JSON. An
// element-valued property reads `@<class> "<name>"`, followed by " #n" when
// the element is part of the tree. Names and texts escape backslash, double
// quote and control characters C-style (\\, \", \n, \r, \t, \u001F). Floats
// use the current decimal separator.

#include "framework/Element.h"

#include <QString>

namespace velmo {

enum class DumpFormat { Text, Json };

QString DumpModel(TElement* root, DumpFormat format);

struct ModelCensus {
  qint64 elements = 0;  // distinct elements: the tree and what its properties refer to
  qint64 classes = 0;   // distinct classes among them
};
ModelCensus CountModel(TElement* root);

}  // namespace velmo
