#pragma once
// velmo wms store: a WMS layer stored offline as a tile pyramid that the map
// draws as a tile set (office preparation of offline maps).

#include <QStringList>

namespace velmo::cli {

int wmsStoreCommand(const QStringList& args);

}  // namespace velmo::cli
