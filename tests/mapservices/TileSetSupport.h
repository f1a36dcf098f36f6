#pragma once
// Small tile sets written into a temporary directory for the tests: every
// tile a solid colour that names its level, column and row, so a pixel of
// the drawn view tells which tile landed there.

#include "framework/Tool.h"
#include "geometry/Device.h"
#include "mapservices/TileLayer.h"

#include "platform/QPainterCanvas.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <vector>

namespace velmo::test {

struct LevelSpec {
  QString id;
  int32_t minX = 0;
  int32_t minY = 0;
  int32_t tileWidth = 500;
  int32_t tileHeight = 500;
  double overX = 0.0;
  double overY = 0.0;
  int32_t columns = 1;
  int32_t rows = 1;
};

// The colour of tile (column, row) of the level with the given index.
inline QRgb TileColour(int level, int column, int row) {
  return qRgb(30 + 60 * level, 20 + 25 * column, 20 + 25 * row);
}

// The bytes of a solid image in the format ("PNG" or "JPEG").
inline QByteArray SolidImage(QRgb colour, const char* format, int side = 16) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 95);
  return bytes;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// The description as the offline store writes it.
inline QByteArray Description(const QString& name, const QString& ext,
                              const std::vector<LevelSpec>& levels) {
  QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map><dir>") + name +
                QStringLiteral("</dir><name>") + name + QStringLiteral("</name><ext>") + ext +
                QStringLiteral("</ext><TileMatrixSet>");
  for (const LevelSpec& l : levels) {
    xml += QStringLiteral(
               "<TileMatrix><ID>%1</ID><MinX>%2</MinX><MinY>%3</MinY><TileWidth>%4</TileWidth>"
               "<TileHeight>%5</TileHeight><OverX>%6</OverX><OverY>%7</OverY>"
               "<MatrixWidth>%8</MatrixWidth><MatrixHeight>%9</MatrixHeight></TileMatrix>")
               .arg(l.id)
               .arg(l.minX)
               .arg(l.minY)
               .arg(l.tileWidth)
               .arg(l.tileHeight)
               .arg(l.overX)
               .arg(l.overY)
               .arg(l.columns)
               .arg(l.rows);
  }
  xml += QStringLiteral("</TileMatrixSet></map>\n");
  return xml.toUtf8();
}

// A tile set in its own temporary directory: the description and every
// tile of every level, in the given image format.
class TileSet {
 public:
  TileSet(const QString& ext, std::vector<LevelSpec> levels, const char* format = "PNG")
      : ext_(ext), levels_(std::move(levels)) {
    dir_ = root_.path() + QStringLiteral("/set/");
    QDir().mkpath(dir_);
    WriteFile(dir_ + QStringLiteral("MapTiles.xml"),
              Description(QStringLiteral("set"), ext_, levels_));
    for (size_t k = 0; k < levels_.size(); ++k) {
      const LevelSpec& l = levels_[k];
      for (int c = 0; c < l.columns; ++c) {
        for (int r = 0; r < l.rows; ++r) {
          WriteFile(TilePath(l.id, c, r),
                    SolidImage(TileColour(static_cast<int>(k), c, r), format));
        }
      }
    }
  }

  const QString& Dir() const { return dir_; }
  QString TilePath(const QString& id, int column, int row) const {
    return dir_ + id + u'_' + QString::number(column) + u'-' + QString::number(row) + u'.' + ext_;
  }

 private:
  QTemporaryDir root_;
  QString dir_;
  QString ext_;
  std::vector<LevelSpec> levels_;
};

// A QPainter canvas with a device on it, one model unit per pixel unless
// told otherwise, the page's bottom-left corner at (left, bottom).
struct View {
  platform::QPainterCanvas canvas;
  Owned<TCanvasDevice> device = Create<TCanvasDevice>();

  View(int width, int height, double left, double bottom, double unitsPerPixel = 1.0)
      : canvas(width, height) {
    canvas.setAntialiasing(false);
    device->SetCanvas(&canvas);
    device->GetPage()->SetColor(kBackground);
    const double scale = 5333.0 * unitsPerPixel;
    device->GetProjection()->ChangeProjection(left + width / 2.0 * unitsPerPixel,
                                              bottom + height / 2.0 * unitsPerPixel, scale);
    device->Clear();
  }
  QRgb Pixel(int x, int y) { return canvas.image().pixel(x, y); }

  static constexpr uint32_t kBackground = 0xFF0A0B0C;
};

// Colours equal within a tolerance (JPEG is lossy).
inline bool Near(QRgb a, QRgb b, int tolerance = 0) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance && qAlpha(a) == qAlpha(b);
}

inline std::string Hex(QRgb c) {
  return QString::number(c, 16).toStdString();
}

// A main tool that keeps the protocol texts reaching it.
class TProtocolMainTool : public TOldMainTool {
 public:
  TProtocolMainTool() : TOldMainTool(nullptr, nullptr) {
    SetOn_Protocol_Event([this](const QString& text) { texts.push_back(text); });
  }
  TElement* GetOptions() override { return nullptr; }
  void SetOptions(TElement*) override {}
  std::vector<QString> texts;
};

// Installs a protocol-recording main tool for the lifetime of the object.
class ProtocolScope {
 public:
  ProtocolScope() : main_(Create<TProtocolMainTool>().release()) {}
  ~ProtocolScope() { DestroyElement(main_); }
  ProtocolScope(const ProtocolScope&) = delete;
  ProtocolScope& operator=(const ProtocolScope&) = delete;
  const std::vector<QString>& texts() const { return main_->texts; }
  void clear() { main_->texts.clear(); }

 private:
  TProtocolMainTool* main_;
};

// Installs an event pump for the lifetime of the object.
class PumpScope {
 public:
  explicit PumpScope(std::function<void()> pump) { platform::setEventPump(std::move(pump)); }
  ~PumpScope() { platform::setEventPump(nullptr); }
  PumpScope(const PumpScope&) = delete;
  PumpScope& operator=(const PumpScope&) = delete;
};

}  // namespace velmo::test
