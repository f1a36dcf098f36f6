/*
 * Supplies the image formats a map picture may have, and draws a picture stretched over the page
 * pixels of a model rectangle. Both corners go through the device's page projection and are cut to
 * whole pixels, and the draw is bracketed by the device's scene.
 */
#include "mapservices/DrawTile.h"

#include "geometry/Device.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo {

platform::ImageLimits MapImageLimits() {
  platform::ImageLimits limits;
  limits.formats.append(QStringLiteral("gif"));
  limits.formats.append(QStringLiteral("bmp"));
  limits.formats.append(QStringLiteral("tiff"));
  return limits;
}

int32_t TruncPixel(double v) {
  if (std::isnan(v)) return 0;
  // Clamping before the cast keeps an out-of-range value from overflowing the conversion; 3e9, for
  // example, becomes 2147483647.
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

void StretchDrawOverModelRect(TDevice& device, double left, double top, double right, double bottom,
                              const platform::Bitmap& picture) {
  const TPageProjection* projection = device.GetProjection();
  if (projection == nullptr) return;
  const TFloatPoint topLeft = projection->GetPagePoint(left, top);
  const TFloatPoint bottomRight = projection->GetPagePoint(right, bottom);
  const int32_t x = TruncPixel(topLeft.X);
  const int32_t y = TruncPixel(topLeft.Y);
  // The width is taken in 64 bits, so 2147483647 minus -2147483648 cannot overflow before the
  // range check below.
  const int64_t width = int64_t{TruncPixel(bottomRight.X)} - x;
  const int64_t height = int64_t{TruncPixel(bottomRight.Y)} - y;
  if (width <= 0 || height <= 0 || width > std::numeric_limits<int32_t>::max() ||
      height > std::numeric_limits<int32_t>::max()) {
    return;
  }
  device.BeginScene();
  device.StretchDrawDevice(x, y, static_cast<int32_t>(width), static_cast<int32_t>(height),
                           picture);
  device.EndScene();
}

}  // namespace velmo
