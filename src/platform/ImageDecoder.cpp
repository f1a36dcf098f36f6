/*
 * Turns bytes from outside into a canvas bitmap by refusing, in turn, empty input, content Qt
 * cannot recognise, formats missing from the caller's list and announced sizes over the limits,
 * and only then decoding. The decoded image is measured again, converted to one of two 32-bit
 * formats and wrapped in a QImageBitmap whose pixel byte count the caller can use for accounting.
 * Every failure returns a DecodedImage with a null bitmap and an error text.
 */
#include "platform/ImageDecoder.h"

#include "platform/QPainterCanvas.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace platform {

DecodedImage DecodeImage(const QByteArray& bytes, const ImageLimits& limits) {
  DecodedImage out;
  if (bytes.isEmpty()) {
    out.error = QStringLiteral("empty file");
    return out;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) {
    out.error = QStringLiteral("cannot open the bytes");
    return out;
  }
  // The content names the format; a name on the outside may lie.
  const QString format = QString::fromLatin1(QImageReader::imageFormat(&buffer)).toLower();
  if (format.isEmpty()) {
    out.error = QStringLiteral("not an image");
    return out;
  }
  if (!limits.formats.contains(format)) {
    out.error = QStringLiteral("image format %1 not accepted here").arg(format);
    return out;
  }
  // Rewinds so the reader starts from the first byte.
  buffer.seek(0);
  // The reader is bound to the sniffed format and told not to guess again, so the format checked
  // against limits.formats is the one that decodes.
  QImageReader reader(&buffer, format.toLatin1());
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  // Qt's allocation limit is in megabytes. With the default 16 Mi pixels, 64 MiB of 4-byte pixels
  // gives 64 + 1 = 65, and the limit never exceeds 1024.
  const int64_t maxBytes = limits.maxPixels * 4;
  reader.setAllocationLimit(
      static_cast<int>(std::min<int64_t>(maxBytes / (int64_t{1024} * 1024) + 1, 1024)));
  // A format that announces no size gives an invalid QSize here. Such an image is only measured
  // after decoding, below.
  const QSize announced = reader.size();
  if (announced.isValid()) {
    if (announced.width() <= 0 || announced.height() <= 0 || announced.width() > limits.maxSide ||
        announced.height() > limits.maxSide ||
        int64_t{announced.width()} * announced.height() > limits.maxPixels) {
      out.error = QStringLiteral("image of %1 x %2 pixels is too large")
                      .arg(announced.width())
                      .arg(announced.height());
      return out;
    }
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    out.error = reader.errorString().isEmpty() ? QStringLiteral("cannot decode the image")
                                               : reader.errorString();
    return out;
  }
  if (image.width() > limits.maxSide || image.height() > limits.maxSide ||
      int64_t{image.width()} * image.height() > limits.maxPixels) {
    out.error = QStringLiteral("image too large");
    return out;
  }
  const QImage::Format wanted =
      image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  if (image.format() != wanted) image = image.convertToFormat(wanted);
  if (image.isNull()) {
    out.error = QStringLiteral("cannot convert the image");
    return out;
  }
  out.pixelBytes = static_cast<int64_t>(image.sizeInBytes());
  out.bitmap = std::make_shared<const QImageBitmap>(std::move(image));
  return out;
}

QString ImageFormatOfExtension(const QString& extension) {
  // Matching ignores case, so "JPG" and "jpg" both give "jpeg".
  const QString e = extension.toLower();
  if (e == u"j" || e == u"jpg" || e == u"jpeg" || e == u"jpe") return QStringLiteral("jpeg");
  if (e == u"p" || e == u"png") return QStringLiteral("png");
  if (e == u"tif" || e == u"tiff") return QStringLiteral("tiff");
  if (e == u"bmp") return QStringLiteral("bmp");
  if (e == u"gif") return QStringLiteral("gif");
  return {};
}

}  // namespace platform
