#pragma once
// velmo book: the management-book sheet of one stand group as a readable
// table, from a unit database "LHC_<unit>_<year>.s3db".

#include <QStringList>

namespace velmo::cli {

int bookCommand(const QStringList& args);

}  // namespace velmo::cli
