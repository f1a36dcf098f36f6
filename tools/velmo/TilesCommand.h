#pragma once
// velmo tiles: a raster tile set read as the map reads it: its description,
// every tile checked, or a view drawn into a PNG.

#include <QStringList>

namespace velmo::cli {

int tilesCommand(const QStringList& args);

}  // namespace velmo::cli
