#pragma once
// The cadastre commands of velmo: parcels (the parcels and owners a stand
// lies on).

#include <QStringList>

namespace velmo::cli {

int parcelsCommand(const QStringList& args);

}  // namespace velmo::cli
