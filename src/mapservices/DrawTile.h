#pragma once
// Drawing a map picture (a tile, a server's answer) over the page pixels of
// a model rectangle, shared by the tile layers and the map-server layers.

#include "platform/ImageDecoder.h"

#include <cstdint>

namespace velmo {

class TDevice;

// What a map server's answer or a stored tile may be, beyond the usual
// image types: GIF, BMP and TIFF too.
platform::ImageLimits MapImageLimits();

// A page coordinate cut to a whole pixel (towards zero), held to the
// 32-bit range; 0 for NaN.
int32_t TruncPixel(double v);

// Stretches `picture` over the pixels between the model points (left, top)
// and (right, bottom), cut to whole pixels. Nothing is drawn without a
// projection or when the pixel rectangle is empty or beyond 32 bits.
void StretchDrawOverModelRect(TDevice& device, double left, double top, double right, double bottom,
                              const platform::Bitmap& picture);

}  // namespace velmo
