#pragma once
// Decoding images from bytes that come from outside (tile files, server
// answers). The format is taken from the content, never from a file name,
// and only formats the caller allows are decoded; sizes are checked before
// any pixel memory is allocated.
//
// The layers above see bitmaps only; the pixels are QImages that the QPainter
// canvas draws.

#include "platform/Canvas.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace platform {

struct ImageLimits {
  // Formats by Qt's names ("jpeg", "png", "bmp", "gif", "tiff").
  QStringList formats = {QStringLiteral("jpeg"), QStringLiteral("png")};
  int maxSide = 8192;
  int64_t maxPixels = int64_t{16} * 1024 * 1024;
};

struct DecodedImage {
  // Null when the bytes could not be decoded.
  std::shared_ptr<const Bitmap> bitmap;
  // What went wrong, for diagnostics (English).
  QString error;
  // Bytes of pixel memory the bitmap holds.
  int64_t pixelBytes = 0;
};

// Decodes the bytes. Opaque pictures come out in a 32-bit RGB format and
// pictures with transparency premultiplied, the formats the canvas draws
// without converting.
DecodedImage DecodeImage(const QByteArray& bytes, const ImageLimits& limits = {});

// The Qt format name an extension stands for ("j" and "jpg" for "jpeg",
// "p" for "png", "tif" for "tiff"), in lower case; empty for others.
QString ImageFormatOfExtension(const QString& extension);

}  // namespace platform
