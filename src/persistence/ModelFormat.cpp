#include "persistence/ModelFormat.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace velmo {

namespace {

ModelFileError TooLarge(const QString& fileName) {
  return ModelFileError(QStringLiteral("%1 holds more than the %2 bytes a model file may have")
                            .arg(fileName)
                            .arg(kMaxModelFileSize));
}

}  // namespace

QByteArray ReadModelFile(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists()) {
    throw ModelFileError(QStringLiteral("Soubor ") + fileName + QStringLiteral(" neexistuje!"));
  }
  // A device or a pipe could be read for ever.
  if (!info.isFile()) throw ModelFileError(fileName + QStringLiteral(" is not a file"));
  QFile file(fileName);
  const auto readError = [&] {
    return ModelFileError(QStringLiteral("cannot read ") + fileName + QStringLiteral(": ") +
                          file.errorString());
  };
  if (!file.open(QIODevice::ReadOnly)) throw readError();
  const qint64 declared = file.size();
  if (declared > kMaxModelFileSize) throw TooLarge(fileName);

  QByteArray data(declared, Qt::Uninitialized);
  qint64 filled = 0;
  while (filled < declared) {
    const qint64 got = file.read(data.data() + filled, declared - filled);
    if (got < 0) throw readError();
    if (got == 0) break;  // the file shrank meanwhile
    filled += got;
  }
  data.truncate(filled);
  // A file that grew meanwhile, or one that declares no size, is read on in
  // pieces up to the limit.
  std::array<char, 16384> piece{};
  for (;;) {
    const qint64 got = file.read(piece.data(), static_cast<qint64>(piece.size()));
    if (got < 0) throw readError();
    if (got == 0) break;
    if (data.size() + got > kMaxModelFileSize) throw TooLarge(fileName);
    data.append(piece.data(), got);
  }
  return data;
}

}  // namespace velmo
