#pragma once
// The forest-model commands of velmo: demo (write the demo data directory),
// locate (the stand group at a point) and export (stand groups as GeoJSON).

#include <QStringList>

namespace velmo::cli {

int demoCommand(const QStringList& args);
int locateCommand(const QStringList& args);
int exportCommand(const QStringList& args);

}  // namespace velmo::cli
