#pragma once
// The dBase table commands of velmo: dbf (show a table or an object's row),
// dbf-index (rebuild a table's index), dbf-create (create a table from a
// description or a template). Exit status 0 done, 1 a file could not be
// read or written, 2 a usage error, 3 the object has no row.

#include <QStringList>

namespace velmo::cli {

int dbfCommand(const QStringList& args);
int dbfIndexCommand(const QStringList& args);
int dbfCreateCommand(const QStringList& args);

}  // namespace velmo::cli
