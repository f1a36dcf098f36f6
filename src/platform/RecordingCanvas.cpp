/*
 * Records each drawing call as an Op through add(), which stamps it with the current brush and
 * stroke so tests can check which style a shape was drawn with. Nothing is painted. filled()
 * answers pixel questions by running the even-odd test of covers() against each recorded path
 * fill.
 */
#include "platform/RecordingCanvas.h"

namespace platform {

RecordingCanvas::Op& RecordingCanvas::add(Kind kind) {
  Op& op = ops_.emplace_back();
  op.kind = kind;
  op.brush = brush();
  op.stroke = stroke();
  return op;
}

void RecordingCanvas::beginScene() {
  add(Kind::BeginScene);
}

void RecordingCanvas::endScene() {
  add(Kind::EndScene);
}

void RecordingCanvas::clear(Argb color) {
  add(Kind::Clear).color = color;
}

void RecordingCanvas::clearRect(const PixelRect& rect, Argb color) {
  Op& op = add(Kind::ClearRect);
  op.rect = rect;
  op.color = color;
}

void RecordingCanvas::drawLine(PixelPoint from, PixelPoint to, float opacity) {
  Op& op = add(Kind::Line);
  // A line is kept as a two-point path with one ring, so tests can read its ends like any path.
  op.path.points = {from, to};
  op.path.ringLengths = {2};
  op.opacity = opacity;
}

void RecordingCanvas::strokePath(const Path& path, float opacity) {
  Op& op = add(Kind::StrokePath);
  op.path = path;
  op.opacity = opacity;
}

void RecordingCanvas::strokeRect(const PixelRect& rect, float opacity) {
  Op& op = add(Kind::StrokeRect);
  op.rect = rect;
  op.opacity = opacity;
}

void RecordingCanvas::fillPath(const Path& path, float opacity) {
  Op& op = add(Kind::FillPath);
  op.path = path;
  op.opacity = opacity;
}

void RecordingCanvas::fillRect(const PixelRect& rect, float opacity) {
  Op& op = add(Kind::FillRect);
  op.rect = rect;
  op.opacity = opacity;
}

void RecordingCanvas::drawBitmap(const platform::Bitmap& bitmap, const PixelRect& source,
                                 const PixelRect& target, float opacity) {
  Op& op = add(Kind::Bitmap);
  // Only the address is kept, so the bitmap must outlive the record for op.bitmap to be read.
  op.bitmap = &bitmap;
  op.source = source;
  op.rect = target;
  op.opacity = opacity;
}

float RecordingCanvas::textWidth(const QString& text) {
  return 7.0F * static_cast<float>(text.size());
}

float RecordingCanvas::textHeight(const QString&) {
  return 12.0F;
}

std::vector<const RecordingCanvas::Op*> RecordingCanvas::opsOf(Kind kind) const {
  std::vector<const Op*> out;
  for (const Op& op : ops_) {
    if (op.kind == kind) out.push_back(&op);
  }
  return out;
}

bool RecordingCanvas::covers(const Path& path, int x, int y) {
  // A ray runs right from the pixel centre, and each edge it crosses flips inside. For the square
  // (0,0) (4,0) (4,4) (0,4) and pixel (1,1), the line py = 1.5 meets the edges at x = 4 and x = 0.
  // Only x = 4 lies right of px = 1.5, so the pixel is inside.
  const double px = x + 0.5;
  const double py = y + 0.5;
  bool inside = false;
  size_t start = 0;
  for (const int32_t length : path.ringLengths) {
    const size_t n = static_cast<size_t>(length);
    // An empty ring, or one that runs past the points, ends the test with the rings seen so far.
    if (n == 0 || start + n > path.points.size()) break;
    for (size_t i = 0; i < n; ++i) {
      const PixelPoint& a = path.points[start + i];
      const PixelPoint& b = path.points[start + (i + 1) % n];
      // Half-open in Y, so a vertex on the scanline counts once.
      if ((a.y > py) != (b.y > py)) {
        // Horizontal edges never reach here, so b.y - a.y is never zero.
        const double cx = a.x + (py - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
        if (px < cx) inside = !inside;
      }
    }
    start += n;
  }
  return inside;
}

bool RecordingCanvas::filled(int x, int y) const {
  for (const Op& op : ops_) {
    // Only FillPath records count. Rectangle fills and strokes do not.
    if (op.kind == Kind::FillPath && covers(op.path, x, y)) return true;
  }
  return false;
}

}  // namespace platform
