#pragma once
// velmo wms: one WMS or WMTS layer of a map server, drawn into a PNG as the
// map draws it, or a WMTS server's capabilities described.

#include <QStringList>

namespace velmo::cli {

int wmsCommand(const QStringList& args);

}  // namespace velmo::cli
