/*
 * Paints onto a premultiplied ARGB QImage through one QPainter that is begun on first use and
 * ended by endScene or image(). Before drawing, each call picks a pen or a brush. tool_ remembers
 * which one the painter holds, so runs of strokes or fills do not rebuild it, and setStroke,
 * setBrush and a fresh begin() forget it. Paths arrive as one point list cut into rings by
 * ringLengths. Strokes draw each ring as an open polyline, and fills combine the rings even-odd so
 * that inner rings become holes.
 */
#include "platform/QPainterCanvas.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPen>

namespace platform {

namespace {

QColor toQColor(Argb argb) {
  return QColor::fromRgba(argb);
}

QRectF toQRect(const PixelRect& r) {
  return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

Qt::PenStyle penStyle(const Stroke& s) {
  if (s.kind == StrokeKind::None) return Qt::NoPen;
  switch (s.dash) {
    case StrokeDash::Solid:
      return Qt::SolidLine;
    case StrokeDash::Dash:
      return Qt::DashLine;
    case StrokeDash::Dot:
      return Qt::DotLine;
    case StrokeDash::DashDot:
      return Qt::DashDotLine;
    case StrokeDash::DashDotDot:
      return Qt::DashDotDotLine;
  }
  return Qt::SolidLine;
}

Qt::PenJoinStyle penJoin(StrokeJoin j) {
  switch (j) {
    case StrokeJoin::Miter:
      return Qt::MiterJoin;
    case StrokeJoin::Round:
      return Qt::RoundJoin;
    case StrokeJoin::Bevel:
      return Qt::BevelJoin;
  }
  return Qt::MiterJoin;
}

Qt::PenCapStyle penCap(StrokeCap c) {
  switch (c) {
    case StrokeCap::Flat:
      return Qt::FlatCap;
    case StrokeCap::Square:
      return Qt::SquareCap;
    case StrokeCap::Round:
      return Qt::RoundCap;
  }
  return Qt::FlatCap;
}

bool haveGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

// Negative sizes become 0, which yields a null image, and painter() then never begins a painter on
// it.
QPainterCanvas::QPainterCanvas(int width, int height)
    : image_(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied) {
  image_.fill(Qt::transparent);
}

QPainterCanvas::~QPainterCanvas() {
  if (painter_.isActive()) painter_.end();
}

QPainter& QPainterCanvas::painter() {
  if (!painter_.isActive() && !image_.isNull()) {
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, antialiasing_);
    // QPainter::begin resets the pen, brush and hints, so any tool set up before is gone.
    tool_ = Tool::None;
  }
  return painter_;
}

void QPainterCanvas::setBrush(const Brush& brush) {
  // A changed brush only matters if the painter holds the brush now. When it holds the pen,
  // useBrush rebuilds the brush anyway.
  if (!(brush == this->brush()) && tool_ == Tool::Brush) tool_ = Tool::None;
  Canvas::setBrush(brush);
}

void QPainterCanvas::setStroke(const Stroke& stroke) {
  if (!(stroke == this->stroke()) && tool_ == Tool::Pen) tool_ = Tool::None;
  Canvas::setStroke(stroke);
}

void QPainterCanvas::usePen() {
  QPainter& p = painter();
  if (tool_ != Tool::Pen) {
    const Stroke& s = stroke();
    QPen pen(toQColor(s.color));
    pen.setWidthF(s.thickness);
    pen.setStyle(penStyle(s));
    pen.setJoinStyle(penJoin(s.join));
    pen.setCapStyle(penCap(s.cap));
    p.setPen(pen);
    // No brush goes with the pen, so a stroked rectangle is not filled as well.
    p.setBrush(Qt::NoBrush);
    tool_ = Tool::Pen;
  }
}

void QPainterCanvas::useBrush() {
  QPainter& p = painter();
  if (tool_ != Tool::Brush) {
    const Brush& b = brush();
    // No pen goes with the brush, so fills get no outline.
    p.setPen(Qt::NoPen);
    if (b.kind == BrushKind::None) {
      p.setBrush(Qt::NoBrush);
    } else {
      p.setBrush(toQColor(b.color));
    }
    tool_ = Tool::Brush;
  }
}

const QPoint* QPainterCanvas::ring(const Path& path, size_t start, size_t count) {
  // points_ is reused between calls, so the returned pointer stays valid only until the next
  // ring() call.
  points_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const PixelPoint& pt = path.points[start + i];
    points_[i] = QPoint(pt.x, pt.y);
  }
  return points_.data();
}

void QPainterCanvas::beginScene() {
  painter();
}

void QPainterCanvas::endScene() {
  if (painter_.isActive()) painter_.end();
}

void QPainterCanvas::clear(Argb color) {
  QPainter& p = painter();
  // Source mode writes the colour, alpha included, instead of blending, so clearing to transparent
  // really erases. SourceOver is restored for the drawing that follows.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(image_.rect(), toQColor(color));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QPainterCanvas::clearRect(const PixelRect& rect, Argb color) {
  QPainter& p = painter();
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(toQRect(rect), toQColor(color));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QPainterCanvas::drawLine(PixelPoint from, PixelPoint to, float opacity) {
  usePen();
  painter_.setOpacity(opacity);
  painter_.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
}

void QPainterCanvas::strokePath(const Path& path, float opacity) {
  if (stroke().kind == StrokeKind::None) return;
  usePen();
  painter_.setOpacity(opacity);
  size_t start = 0;
  // A ring that would run past the points stops the walk. Rings under two points are skipped but
  // still use up their points: with ringLengths {3, 1, 4} and 8 points, points 0-2 and 4-7 are
  // drawn as two polylines.
  for (const int32_t length : path.ringLengths) {
    const auto n = static_cast<size_t>(length);
    if (start + n > path.points.size()) break;
    if (n >= 2) painter_.drawPolyline(ring(path, start, n), static_cast<int>(n));
    start += n;
  }
}

void QPainterCanvas::strokeRect(const PixelRect& rect, float opacity) {
  if (stroke().kind == StrokeKind::None) return;
  usePen();
  painter_.setOpacity(opacity);
  painter_.drawRect(toQRect(rect));
}

void QPainterCanvas::fillPath(const Path& path, float opacity) {
  if (brush().kind == BrushKind::None || path.ringLengths.empty()) return;
  useBrush();
  painter_.setOpacity(opacity);
  // One ring goes straight to drawPolygon. A length larger than the point count draws nothing.
  if (path.ringLengths.size() == 1) {
    const auto n = static_cast<size_t>(path.ringLengths.front());
    if (n > path.points.size()) return;
    painter_.drawPolygon(ring(path, 0, n), static_cast<int>(n), Qt::OddEvenFill);
    return;
  }
  // Several rings (an outline with holes) fill together as one path.
  QPainterPath qpath;
  // Even-odd makes an inner ring a hole whatever its winding direction.
  qpath.setFillRule(Qt::OddEvenFill);
  size_t start = 0;
  for (const int32_t length : path.ringLengths) {
    const auto n = static_cast<size_t>(length);
    if (start + n > path.points.size()) break;
    if (n > 0) {
      QPolygonF polygon;
      polygon.reserve(static_cast<qsizetype>(n));
      for (size_t i = 0; i < n; ++i) {
        const PixelPoint& pt = path.points[start + i];
        polygon.append(QPointF(pt.x, pt.y));
      }
      qpath.addPolygon(polygon);
      qpath.closeSubpath();
    }
    start += n;
  }
  painter_.drawPath(qpath);
}

void QPainterCanvas::fillRect(const PixelRect& rect, float opacity) {
  if (brush().kind == BrushKind::None) return;
  // Fills with the colour directly and skips useBrush, so the painter's pen, brush and tool_ stay
  // as they were.
  QPainter& p = painter();
  p.setOpacity(opacity);
  p.fillRect(toQRect(rect), toQColor(brush().color));
}

void QPainterCanvas::drawBitmap(const Bitmap& bitmap, const PixelRect& source,
                                const PixelRect& target, float opacity) {
  const auto* qbitmap = dynamic_cast<const QImageBitmap*>(&bitmap);
  // Only a QImageBitmap can be drawn. Any other Bitmap, or one holding a null image, is skipped
  // without output.
  if (qbitmap == nullptr || qbitmap->image().isNull()) return;
  QPainter& p = painter();
  p.setOpacity(opacity);
  // Scales the source rectangle of the image onto the target rectangle.
  p.drawImage(toQRect(target), qbitmap->image(), toQRect(source));
}

float QPainterCanvas::textWidth(const QString& text) {
  if (!haveGuiApplication()) return 0.0F;
  // The canvas font is rebuilt for each measurement, with its size taken in points.
  QFont qfont(font().family);
  qfont.setPointSizeF(font().size);
  qfont.setBold(font().bold);
  qfont.setItalic(font().italic);
  return static_cast<float>(QFontMetricsF(qfont).horizontalAdvance(text));
}

float QPainterCanvas::textHeight(const QString&) {
  if (!haveGuiApplication()) return 0.0F;
  QFont qfont(font().family);
  qfont.setPointSizeF(font().size);
  qfont.setBold(font().bold);
  qfont.setItalic(font().italic);
  return static_cast<float>(QFontMetricsF(qfont).height());
}

const QImage& QPainterCanvas::image() {
  // Ending the scene finishes the painter, so the returned image holds everything drawn so far.
  // The next drawing call begins a new painter.
  endScene();
  return image_;
}

}  // namespace platform
