#pragma once
// The XML commands of velmo: xml (read a document, print its element tree)
// and validate (check values against the attribute types of a schema).
// Each returns the process exit status: 0 done, 1 bad or unreadable input
// (or an invalid value), 2 a usage error, 3 a value's target is not in the
// schema.

#include <QStringList>

namespace velmo::cli {

int xmlCommand(const QStringList& args);
int validateCommand(const QStringList& args);

}  // namespace velmo::cli
