#pragma once
// The model-file commands of velmo: dump, check, convert. Each returns the
// process exit status: 0 done, 1 the file could not be read or written,
// 2 a usage error.

#include <QStringList>

namespace velmo::cli {

int dumpCommand(const QStringList& args);
int checkCommand(const QStringList& args);
int convertCommand(const QStringList& args);

}  // namespace velmo::cli
