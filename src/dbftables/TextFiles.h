#pragma once
// The small text files of the tables: structure descriptions and transfer
// scripts. Windows-1250 unless they start with a UTF-8 byte order mark.

#include <QString>
#include <QStringList>

#include <optional>

namespace velmo {

// Such files hold a few dozen lines; a longer one is read only this far.
inline constexpr qint64 kMaxTableTextFileBytes = 1 << 20;

// The lines of the file, without line ends; nullopt when it cannot be read.
std::optional<QStringList> ReadTextLines(const QString& path);

}  // namespace velmo
