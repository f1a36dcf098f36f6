#pragma once
// velmo transform: WGS84 latitude and longitude to model coordinates
// (metres, EPSG:5514 orientation), one position or one per input line.

#include <QStringList>

namespace velmo::cli {

int transformCommand(const QStringList& args);

}  // namespace velmo::cli
