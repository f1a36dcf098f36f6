#pragma once
// A canvas that keeps every drawing call instead of painting: tests look at
// the calls, and ask which pixels a fill covers.

#include "platform/Canvas.h"

#include <vector>

namespace platform {

class RecordingCanvas final : public Canvas {
 public:
  enum class Kind : uint8_t {
    BeginScene,
    EndScene,
    Clear,
    ClearRect,
    Line,
    StrokePath,
    StrokeRect,
    FillPath,
    FillRect,
    Bitmap
  };

  // One call with the state it was made in.
  struct Op {
    Kind kind = Kind::Clear;
    Path path;         // paths; a line's two ends
    PixelRect rect;    // rectangles, a bitmap's target
    PixelRect source;  // a bitmap's source rectangle
    Argb color = 0;    // clearing colour
    float opacity = 1.0F;
    Brush brush;
    Stroke stroke;
    const platform::Bitmap* bitmap = nullptr;
  };

  RecordingCanvas(int width, int height) : width_(width), height_(height) {}

  int width() const override { return width_; }
  int height() const override { return height_; }

  void beginScene() override;
  void endScene() override;
  void clear(Argb color) override;
  void clearRect(const PixelRect& rect, Argb color) override;
  void drawLine(PixelPoint from, PixelPoint to, float opacity) override;
  void strokePath(const Path& path, float opacity) override;
  void strokeRect(const PixelRect& rect, float opacity) override;
  void fillPath(const Path& path, float opacity) override;
  void fillRect(const PixelRect& rect, float opacity) override;
  void drawBitmap(const platform::Bitmap& bitmap, const PixelRect& source, const PixelRect& target,
                  float opacity) override;
  // A fixed advance of 7 pixels per character and a height of 12: stable
  // figures for tests.
  float textWidth(const QString& text) override;
  float textHeight(const QString& text) override;

  const std::vector<Op>& ops() const { return ops_; }
  void reset() { ops_.clear(); }
  // The calls of one kind, in order.
  std::vector<const Op*> opsOf(Kind kind) const;

  // Whether the centre of pixel (x, y) lies inside the path, even-odd over
  // all its rings (each closed back to its first point).
  static bool covers(const Path& path, int x, int y);
  // Whether some recorded path fill covers the centre of pixel (x, y).
  bool filled(int x, int y) const;

 private:
  Op& add(Kind kind);

  int width_;
  int height_;
  std::vector<Op> ops_;
};

}  // namespace platform
