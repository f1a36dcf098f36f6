#pragma once
// velmo areas: the areas a set of lines encloses, GeoJSON in and out.

#include <QStringList>

namespace velmo::cli {

int areasCommand(const QStringList& args);

}  // namespace velmo::cli
