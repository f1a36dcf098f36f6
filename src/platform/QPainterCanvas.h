#pragma once
// The canvas of the field application: QPainter on a QImage in
// Format_ARGB32_Premultiplied, the fastest raster path of Qt.

#include "platform/Canvas.h"

#include <QImage>
#include <QPainter>
#include <QPoint>

#include <vector>

namespace platform {

// A bitmap held as a QImage.
class QImageBitmap final : public Bitmap {
 public:
  QImageBitmap() = default;
  explicit QImageBitmap(QImage image) : image_(std::move(image)) {}
  int width() const override { return image_.width(); }
  int height() const override { return image_.height(); }
  const QImage& image() const { return image_; }

 private:
  QImage image_;
};

class QPainterCanvas final : public Canvas {
 public:
  // A surface of the given size, cleared to transparent.
  QPainterCanvas(int width, int height);
  ~QPainterCanvas() override;
  QPainterCanvas(const QPainterCanvas&) = delete;
  QPainterCanvas& operator=(const QPainterCanvas&) = delete;

  int width() const override { return image_.width(); }
  int height() const override { return image_.height(); }

  // Smooth edges (on by default); set before drawing.
  void setAntialiasing(bool on) { antialiasing_ = on; }

  void setBrush(const Brush& brush) override;
  void setStroke(const Stroke& stroke) override;

  void beginScene() override;
  void endScene() override;
  void clear(Argb color) override;
  void clearRect(const PixelRect& rect, Argb color) override;
  void drawLine(PixelPoint from, PixelPoint to, float opacity) override;
  void strokePath(const Path& path, float opacity) override;
  void strokeRect(const PixelRect& rect, float opacity) override;
  void fillPath(const Path& path, float opacity) override;
  void fillRect(const PixelRect& rect, float opacity) override;
  void drawBitmap(const Bitmap& bitmap, const PixelRect& source, const PixelRect& target,
                  float opacity) override;
  // 0 without a QGuiApplication, which fonts need.
  float textWidth(const QString& text) override;
  float textHeight(const QString& text) override;

  // The picture so far; ends a running scene first.
  const QImage& image();

 private:
  QPainter& painter();
  void usePen();
  void useBrush();
  // The ring of the path starting at `start` with `count` points, as QPoints.
  const QPoint* ring(const Path& path, size_t start, size_t count);

  QImage image_;
  QPainter painter_;
  bool antialiasing_ = true;
  // What the painter's pen and brush are set up for.
  enum class Tool : uint8_t { None, Pen, Brush };
  Tool tool_ = Tool::None;
  std::vector<QPoint> points_;
};

}  // namespace platform
