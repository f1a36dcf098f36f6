#pragma once
// How velmo talks: results on stdout, diagnostics on stderr, all UTF-8.

#include <QString>

namespace velmo::cli {

void printOut(const QString& text);
// "velmo: <message>" on stderr.
void printError(const QString& message);
// "velmo: <message>", then the usage text; returns the usage exit status 2.
int usageError(const QString& message);
extern const char* const kUsage;

}  // namespace velmo::cli
