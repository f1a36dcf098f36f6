#pragma once
// velmo render: a project opened by the field application's own controllers
// and its map drawn as the application draws it, into a PNG.

#include <QStringList>

namespace velmo::cli {

int renderCommand(const QStringList& args);

}  // namespace velmo::cli
