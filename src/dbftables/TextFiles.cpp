/*
 * Reads a table's small text file into lines, decoding it as UTF-8 after a byte order mark and as
 * Windows-1250 otherwise.
 */
#include "dbftables/TextFiles.h"

#include "framework/Cp1250.h"

#include <QFile>

namespace velmo {

std::optional<QStringList> ReadTextLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.read(kMaxTableTextFileBytes);
  const QByteArrayView bom("\xEF\xBB\xBF");
  const QString text = bytes.startsWith(bom) ? QString::fromUtf8(QByteArrayView(bytes).sliced(3))
                                             : fromCp1250(bytes);
  // Splitting on LF and chopping one CR handles both LF and CRLF ends; the empty piece after a
  // final line end is dropped.
  QStringList lines = text.split(u'\n');
  for (QString& line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace velmo
