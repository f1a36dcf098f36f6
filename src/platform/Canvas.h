#pragma once
// The 2-D canvas the drawing device paints on. Coordinates are pixels of the
// surface, X to the right and Y downwards. Colours are 32-bit ARGB values
// (alpha in the top byte). Filled paths use the even-odd rule, so a ring
// inside another (a hole) stays empty whatever its direction.
//
// The layers above platform see only this interface; the Qt implementation
// (QPainterCanvas) and the recording one for tests live beside it.

#include <QString>

#include <cstdint>
#include <vector>

namespace platform {

using Argb = uint32_t;

struct PixelPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// A rectangle of the surface; right and bottom are exclusive for fills.
struct PixelRect {
  float left = 0.0F;
  float top = 0.0F;
  float right = 0.0F;
  float bottom = 0.0F;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Rings of move-to and line-to steps: ring k starts with a move to its first
// point and continues with lines to the following ringLengths[k] - 1 points.
// Stroking leaves each ring open (a closed outline repeats its first point).
struct Path {
  std::vector<PixelPoint> points;
  std::vector<int32_t> ringLengths;

  void clear() {
    points.clear();
    ringLengths.clear();
  }
  bool empty() const { return points.empty(); }
};

enum class BrushKind : uint8_t { None, Solid };
struct Brush {
  BrushKind kind = BrushKind::Solid;
  Argb color = 0xFFFFFFFF;
  friend bool operator==(const Brush&, const Brush&) = default;
};

enum class StrokeKind : uint8_t { None, Solid };
enum class StrokeDash : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot };
enum class StrokeJoin : uint8_t { Miter, Round, Bevel };
enum class StrokeCap : uint8_t { Flat, Square, Round };
struct Stroke {
  float thickness = 1.0F;
  Argb color = 0xFF000000;
  StrokeDash dash = StrokeDash::Solid;
  StrokeJoin join = StrokeJoin::Miter;
  StrokeCap cap = StrokeCap::Flat;
  StrokeKind kind = StrokeKind::Solid;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct Font {
  QString family = QStringLiteral("DejaVu Sans");
  float size = 10.0F;  // points
  bool bold = false;
  bool italic = false;
  friend bool operator==(const Font&, const Font&) = default;
};

// An image the canvas can draw. Each canvas draws the bitmaps of its own
// kind and ignores others.
class Bitmap {
 public:
  virtual ~Bitmap() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;

  // The current fill, stroke and font; drawing operations use them.
  const Brush& brush() const { return brush_; }
  const Stroke& stroke() const { return stroke_; }
  const Font& font() const { return font_; }
  virtual void setBrush(const Brush& brush) { brush_ = brush; }
  virtual void setStroke(const Stroke& stroke) { stroke_ = stroke; }
  virtual void setFont(const Font& font) { font_ = font; }

  // A drawing scene; drawing outside a scene is allowed too.
  virtual void beginScene() = 0;
  virtual void endScene() = 0;

  // Replaces the pixels (no blending) of the whole surface or a rectangle.
  virtual void clear(Argb color) = 0;
  virtual void clearRect(const PixelRect& rect, Argb color) = 0;

  // With the current stroke.
  virtual void drawLine(PixelPoint from, PixelPoint to, float opacity) = 0;
  virtual void strokePath(const Path& path, float opacity) = 0;
  virtual void strokeRect(const PixelRect& rect, float opacity) = 0;
  // With the current brush, even-odd.
  virtual void fillPath(const Path& path, float opacity) = 0;
  virtual void fillRect(const PixelRect& rect, float opacity) = 0;

  // The source rectangle of the bitmap (in its pixels) into the target.
  virtual void drawBitmap(const Bitmap& bitmap, const PixelRect& source, const PixelRect& target,
                          float opacity) = 0;

  // Size of a text in the current font, in pixels.
  virtual float textWidth(const QString& text) = 0;
  virtual float textHeight(const QString& text) = 0;

 private:
  Brush brush_;
  Stroke stroke_;
  Font font_;
};

}  // namespace platform
