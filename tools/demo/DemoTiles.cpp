/*
 * Renders a DemoForest's stand map as PNG tiles at three pixel sizes and writes the XML that
 * describes the tile grid. WriteStandMapTiles first gathers each stand group's area parts, age and
 * label, and turns every boundary into a polyline sorted weakest kind first. It then walks the
 * levels, columns and rows, pointing one shared canvas and device at each tile box to fill
 * overlapping groups and stroke overlapping boundaries; labels are added with QPainter only under
 * a GUI application. Finished images go to TileEncoders, which writes them on worker threads
 * through a bounded queue, and its Finish must return before MapTiles.xml is written.
 * TileLevelsFor fixes the grid that both XML writers describe.
 */
#include "DemoTiles.h"

#include "geometry/Device.h"
#include "platform/QPainterCanvas.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace velmo::demo {

namespace {

// Pixels per metre of the device's page: a projection scale of
// pixelSize × this gives pixelSize model units per pixel.
constexpr double kPageResolution = 5333.0;

// Uses closed intervals: boxes that only touch count as overlapping, and a point box with min
// equal to max works, which the label checks rely on.
bool Overlaps(const TDoubleRect& a, const TDoubleRect& b) {
  return a.MinX <= b.MaxX && b.MinX <= a.MaxX && a.MinY <= b.MaxY && b.MinY <= a.MaxY;
}

// Fill colours of the age classes 1-12, from young (light) to old (dark).
platform::Argb AgeColour(int vek) {
  static constexpr std::array<platform::Argb, 13> kColours{
      0xE0F2F2C4, 0xE0F6F3A0, 0xE0E4F0A0, 0xE0CDE8A0, 0xE0B4DE96, 0xE09CD38C, 0xE086C882,
      0xE070BC78, 0xE05CAF6E, 0xE04AA064, 0xE03C915A, 0xE0308250, 0xE0267446};
  // The age is clamped to 0..12 before indexing the 13 colours, so -3 takes the first entry and 20
  // the last.
  return kColours[static_cast<size_t>(std::clamp(vek, 0, 12))];
}

struct Pen {
  float pixels = 1.0F;
  platform::Argb colour = 0xFF000000;
};

// Boundary pens by level (0 coarsest) and kind.
Pen PenFor(BoundaryKind kind, size_t level) {
  // Level 2 is the finest of the three levels TileLevelsFor makes; there compartment, forest-edge
  // and stand lines get wider, while sub-compartment and group pens are the same at every level.
  const bool fine = level >= 2;
  switch (kind) {
    case BoundaryKind::Compartment:
      return {fine ? 4.0F : 3.0F, 0xFF000000};
    case BoundaryKind::ForestEdge:
      return {fine ? 3.0F : 2.0F, 0xFF1B4D1F};
    case BoundaryKind::SubCompartment:
      return {2.0F, 0xFF202020};
    case BoundaryKind::Stand:
      return {fine ? 2.0F : 1.5F, 0xFF404040};
    case BoundaryKind::Group:
    default:
      return {1.0F, 0xFF707070};
  }
}

// parts point into the forest model's geometry and are valid only while that model lives; box
// covers the whole group and is used to skip groups outside a tile.
struct GroupShape {
  TDoubleRect box;
  std::vector<TAreaElement*> parts;
  int vek = 0;
  TDoubleCoord labelAt;
  QString label;
};

QByteArray DocumentBytes(const QDomDocument& document) {
  return document.toByteArray(2);
}

void AppendText(QDomDocument& document, QDomElement& parent, const QString& tag,
                const QString& text) {
  QDomElement e = document.createElement(tag);
  e.appendChild(document.createTextNode(text));
  parent.appendChild(e);
}

// Each level becomes one TileMatrix whose width and height are both tileSize in model units,
// anchored at the level's minX and minY, with no overlap between tiles.
QDomElement MapElement(QDomDocument& document, const QString& name, const QString& dirName,
                       const std::vector<TileLevel>& levels) {
  QDomElement map = document.createElement(QStringLiteral("map"));
  AppendText(document, map, QStringLiteral("dir"), dirName);
  AppendText(document, map, QStringLiteral("name"), name);
  AppendText(document, map, QStringLiteral("ext"), QStringLiteral("png"));
  QDomElement set = document.createElement(QStringLiteral("TileMatrixSet"));
  for (const TileLevel& level : levels) {
    QDomElement matrix = document.createElement(QStringLiteral("TileMatrix"));
    AppendText(document, matrix, QStringLiteral("ID"), level.id);
    AppendText(document, matrix, QStringLiteral("MinX"), QString::number(level.minX));
    AppendText(document, matrix, QStringLiteral("MinY"), QString::number(level.minY));
    AppendText(document, matrix, QStringLiteral("TileWidth"), QString::number(level.tileSize));
    AppendText(document, matrix, QStringLiteral("TileHeight"), QString::number(level.tileSize));
    AppendText(document, matrix, QStringLiteral("OverX"), QStringLiteral("0"));
    AppendText(document, matrix, QStringLiteral("OverY"), QStringLiteral("0"));
    AppendText(document, matrix, QStringLiteral("MatrixWidth"), QString::number(level.columns));
    AppendText(document, matrix, QStringLiteral("MatrixHeight"), QString::number(level.rows));
    set.appendChild(matrix);
  }
  map.appendChild(set);
  return map;
}

QDomDocument NewDocument() {
  QDomDocument document;
  document.appendChild(document.createProcessingInstruction(
      QStringLiteral("xml"), QStringLiteral(R"(version="1.0" encoding="UTF-8")")));
  return document;
}

bool WriteFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

// A text with a light halo, centred on a pixel.
void DrawLabel(QPainter& painter, const QPointF& at, const QString& text, const QFont& font) {
  // The path is built at the origin and then moved by its bounding-box centre, so the text centres
  // on at. A 3-pixel white stroke is drawn first and a black fill over it, leaving a light rim
  // around the text over dark fills.
  QPainterPath path;
  path.addText(0, 0, font, text);
  const QRectF bounds = path.boundingRect();
  path.translate(at.x() - bounds.center().x(), at.y() - bounds.center().y());
  painter.setPen(QPen(QColor(255, 255, 255, 220), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0));
  painter.drawPath(path);
}

// PNG at zlib level 1: a tenth larger than the default level, a third
// faster to write.
constexpr int kPngQuality = 80;

bool SaveTile(const QImage& image, const QString& path, QString* error) {
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG", kPngQuality) || !out.commit()) {
    *error = QStringLiteral("%1: %2").arg(path, out.errorString());
    return false;
  }
  return true;
}

// Encodes and writes tiles while the next ones are drawn. Each file's bytes
// depend on its image only, so the threads change nothing in the output.
// Without threads the tiles are written at once.
class TileEncoders {
 public:
  // With zero threads no worker starts, and Submit writes each tile itself on the calling thread.
  explicit TileEncoders(int threads) {
    for (int k = 0; k < threads; ++k) workers_.emplace_back([this] { Run(); });
  }
  // Finish can run twice: after the first call closing_ stays set and workers_ is empty, so the
  // destructor's call after WriteStandMapTiles' own joins nothing again.
  ~TileEncoders() { Finish(); }
  TileEncoders(const TileEncoders&) = delete;
  TileEncoders& operator=(const TileEncoders&) = delete;

  void Submit(QImage image, const QString& path) {
    if (workers_.empty()) {
      QString error;
      // Only the calling thread runs here, so error_ needs no lock; the first failure is kept.
      if (!SaveTile(image, path, &error) && error_.isEmpty()) error_ = error;
      return;
    }
    // The wait below blocks the drawing thread while 2 × workers images are queued, e.g. 4 workers
    // allow 8, which bounds how many drawn tiles sit in memory.
    std::unique_lock lock(mutex_);
    // A bounded queue: a few tiles in flight, not the whole map.
    space_.wait(lock, [this] { return queue_.size() < 2 * workers_.size(); });
    queue_.emplace_back(std::move(image), path);
    work_.notify_one();
  }

  // Waits for every tile; the first error, empty when all were written.
  QString Finish() {
    {
      // closing_ is set under the mutex so a waiting worker cannot miss it. Workers still empty
      // the queue before they return, so every submitted tile is written before the joins finish.
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    return error_;
  }

 private:
  // A worker leaves only when the queue is empty after closing. It takes each job under the lock,
  // then frees a queue slot and encodes outside the lock, so workers encode in parallel.
  void Run() {
    while (true) {
      std::pair<QImage, QString> job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      space_.notify_one();
      QString error;
      if (!SaveTile(job.first, job.second, &error)) {
        std::lock_guard lock(mutex_);
        // The first error is kept and later ones are dropped.
        if (error_.isEmpty()) error_ = error;
      }
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable space_;
  std::deque<std::pair<QImage, QString>> queue_;
  bool closing_ = false;
  QString error_;
};

}  // namespace

std::vector<TileLevel> TileLevelsFor(const TDoubleRect& extent) {
  // The extent is padded by 100 model units on each side before the grid is laid.
  const TDoubleRect r{extent.MinX - 100.0, extent.MinY - 100.0, extent.MaxX + 100.0,
                      extent.MaxY + 100.0};
  const double longer = std::max(r.MaxX - r.MinX, r.MaxY - r.MinY);
  // Doubles the finest pixel size until the longer padded side spans at most 16 finest tiles. A
  // side 40 tile widths long at 1 unit a pixel gives 40, then 20, then 10, so finest becomes 4 and
  // the levels are P16, P8 and P4.
  int finest = 1;
  while (longer / (kTilePixels * finest) > 16.0) finest *= 2;
  std::vector<TileLevel> levels;
  // Levels run from coarse to fine, so index 0 is the coarsest; PenFor and the label sizes depend
  // on that order.
  for (int pixel : {4 * finest, 2 * finest, finest}) {
    TileLevel level;
    level.pixelSize = pixel;
    level.id = QStringLiteral("P%1").arg(pixel);
    level.tileSize = kTilePixels * pixel;
    // All levels share the rounded origin, and the column and row counts round up so the padded
    // box is covered: a span of 2.5 tile widths gives 3 columns.
    level.minX = static_cast<int>(std::lround(r.MinX));
    level.minY = static_cast<int>(std::lround(r.MinY));
    level.columns = static_cast<int>(std::ceil((r.MaxX - level.minX) / level.tileSize));
    level.rows = static_cast<int>(std::ceil((r.MaxY - level.minY) / level.tileSize));
    levels.push_back(level);
  }
  return levels;
}

QByteArray MapTilesXml(const QString& name, const QString& dirName,
                       const std::vector<TileLevel>& levels) {
  QDomDocument document = NewDocument();
  document.appendChild(MapElement(document, name, dirName, levels));
  return DocumentBytes(document);
}

QByteArray TilesListXml(const QString& name, const QString& dirName,
                        const std::vector<TileLevel>& levels) {
  QDomDocument document = NewDocument();
  QDomElement maps = document.createElement(QStringLiteral("maps"));
  maps.appendChild(MapElement(document, name, dirName, levels));
  document.appendChild(maps);
  return DocumentBytes(document);
}

TileSetResult WriteStandMapTiles(const DemoForest& forest, const QString& directory,
                                 const QString& name, const QString& dirName, int threads,
                                 const ProgressText& progress) {
  TileSetResult result;
  if (!QDir().mkpath(directory)) {
    result.error = QStringLiteral("cannot create %1").arg(directory);
    return result;
  }
  result.levels = TileLevelsFor(forest.extent);

  // What each tile draws: the groups' shapes and labels, the boundaries
  // as polylines the device strokes.
  std::vector<GroupShape> groups;
  // Groups without area geometry are skipped. A multi-area is split into its area children so each
  // part is filled on its own, and its other children are ignored.
  ForEachStandGroup(*forest.model, [&](Tgis_PorostniSkupina& group) {
    TAreaElement* area = group.AreaGeometry();
    if (area == nullptr) return;
    GroupShape shape;
    shape.box = area->GetDoubleRect();
    if (dynamic_cast<TMultiAreaElement*>(area) != nullptr) {
      for (TElement* e : area->Elements()) {
        if (auto* part = dynamic_cast<TAreaElement*>(e)) shape.parts.push_back(part);
      }
    } else {
      shape.parts.push_back(area);
    }
    shape.vek = group.FVEK_ST;
    shape.labelAt = {group.GetRefX(), group.GetRefY()};
    shape.label = StandGroupLabel(group);
    groups.push_back(std::move(shape));
  });
  // lines holds the polylines for the whole run, while boundaries pairs each polyline with its
  // Boundary for culling and for choosing the pen.
  auto lines = Create<TOwnerEntity>();
  std::vector<std::pair<const Boundary*, TPolyLineElement*>> boundaries;
  for (const Boundary& b : forest.boundaries) {
    auto lineOwned = Create<TPolyLineElement>();
    auto* line = lineOwned.get();
    for (const TDoubleCoord& p : b.points) line->AddXY(p.X, p.Y);
    lines->AddElement(std::move(lineOwned));
    boundaries.emplace_back(&b, line);
  }
  // The strongest lines last, so they stay on top.
  std::stable_sort(boundaries.begin(), boundaries.end(), [](const auto& a, const auto& b) {
    // Sorting by ascending kind puts Group first and ForestEdge last; stable_sort keeps equal
    // kinds in the forest's order, so the drawing order is the same on every run.
    return static_cast<int>(a.first->kind) < static_cast<int>(b.first->kind);
  });

  // Tiles an earlier, larger run left behind would be read as part of the
  // map; only files named like tiles are removed.
  const QRegularExpression tileName(QStringLiteral(R"(^P\d+_\d+-\d+\.png$)"));
  // Removes names such as P8_3-12.png, the same pattern the tile loop writes; MapTiles.xml and
  // other files are left.
  QDir dir(directory);
  for (const QString& file : dir.entryList(QDir::Files)) {
    if (tileName.match(file).hasMatch()) dir.remove(file);
  }

  // Text layout with QFont needs a QGuiApplication, so under a plain QCoreApplication the tiles
  // are written without labels.
  const bool withLabels = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  // A value of 1 or less starts no workers, so the tiles are then written inside the loop.
  TileEncoders encoders(threads > 1 ? threads : 0);
  // One canvas and device serve every tile; for each tile the canvas is cleared and the projection
  // moved before drawing.
  platform::QPainterCanvas canvas(kTilePixels, kTilePixels);
  auto device = Create<TCanvasDevice>();
  device->SetCanvas(&canvas);
  T_Page* page = device->GetPage();
  TPageProjection* projection = device->GetProjection();
  for (size_t levelIndex = 0; levelIndex < result.levels.size(); ++levelIndex) {
    const TileLevel& level = result.levels[levelIndex];
    if (progress) {
      progress(
          QStringLiteral("%1: %2 × %3 tiles").arg(level.id).arg(level.columns).arg(level.rows));
    }
    const double p = level.pixelSize;
    QFont groupFont(QStringLiteral("DejaVu Sans"));
    groupFont.setPixelSize(11);
    QFont compartmentFont(QStringLiteral("DejaVu Sans"));
    compartmentFont.setPixelSize(levelIndex == 0 ? 14 : levelIndex == 1 ? 18 : 22);
    compartmentFont.setBold(true);
    for (int column = 0; column < level.columns; ++column) {
      for (int row = 0; row < level.rows; ++row) {
        // Row 0 is the lowest in model Y because MinY grows with row; pixel() below flips y so
        // that higher Y is nearer the top of the image.
        const TDoubleRect tile{level.minX + column * static_cast<double>(level.tileSize),
                               level.minY + row * static_cast<double>(level.tileSize), 0.0, 0.0};
        const TDoubleRect box{tile.MinX, tile.MinY, tile.MinX + level.tileSize,
                              tile.MinY + level.tileSize};
        // The background is transparent, so areas outside the groups stay see-through.
        canvas.clear(0x00000000);
        // The projection is centred on the tile at scale p × kPageResolution, which gives p model
        // units per pixel; at p = 4 the tile covers 4 × kTilePixels units a side, matching
        // tileSize.
        projection->ChangeProjection({(box.MinX + box.MaxX) / 2.0, (box.MinY + box.MaxY) / 2.0},
                                     p * kPageResolution, page);
        // StrokeKind::None leaves the group fills without outlines; the boundaries are stroked
        // separately, so each shared edge is drawn once.
        canvas.setStroke({0.0F, 0, platform::StrokeDash::Solid, platform::StrokeJoin::Round,
                          platform::StrokeCap::Round, platform::StrokeKind::None});
        for (const GroupShape& g : groups) {
          if (!Overlaps(g.box, box)) continue;
          canvas.setBrush({platform::BrushKind::Solid, AgeColour(g.vek)});
          for (TAreaElement* part : g.parts) device->PolyPolygon(part);
        }
        for (const auto& [b, line] : boundaries) {
          if (!Overlaps(b->box, box)) continue;
          const Pen pen = PenFor(b->kind, levelIndex);
          device->SetPen({pen.pixels, pen.colour, platform::StrokeDash::Solid,
                          platform::StrokeJoin::Round, platform::StrokeCap::Round,
                          platform::StrokeKind::Solid});
          device->Polyline(line);
        }
        QImage image = canvas.image();
        if (withLabels) {
          QPainter painter(&image);
          painter.setRenderHint(QPainter::Antialiasing, true);
          // The 150-pixel margin catches labels anchored just outside the tile whose text reaches
          // into it, so neighbouring tiles draw matching halves of the label.
          const double margin = 150.0 * p;
          const TDoubleRect near{box.MinX - margin, box.MinY - margin, box.MaxX + margin,
                                 box.MaxY + margin};
          const auto pixel = [&](TDoubleCoord at) {
            // Image y grows downward, hence MaxY minus Y. At p = 2 with box.MinX = 1000, X = 1100
            // lands on pixel column 50.
            return QPointF((at.X - box.MinX) / p, (box.MaxY - at.Y) / p);
          };
          // Group labels where they fit (a group is some 50 pixels wide at
          // 2 m a pixel).
          if (levelIndex + 1 == result.levels.size() && level.pixelSize <= 2) {
            // Runs only on the finest level and only at 2 or fewer units a pixel; every group
            // whose anchor lies near the tile is labelled.
            for (const GroupShape& g : groups) {
              const TDoubleRect at{g.labelAt.X, g.labelAt.Y, g.labelAt.X, g.labelAt.Y};
              if (Overlaps(at, near)) DrawLabel(painter, pixel(g.labelAt), g.label, groupFont);
            }
          }
          for (const MapLabel& label : forest.compartmentLabels) {
            const TDoubleRect at{label.at.X, label.at.Y, label.at.X, label.at.Y};
            if (label.text.isEmpty() || !Overlaps(at, near)) continue;
            // On the finest level the number sits above the group label.
            QPointF point = pixel(label.at);
            if (levelIndex + 1 == result.levels.size()) point.ry() -= 18.0;
            DrawLabel(painter, point, label.text, compartmentFont);
          }
        }
        // Names follow the level id, column and row, e.g. P4_2-7.png, matching the pattern cleared
        // above.
        const QString file = QStringLiteral("%1_%2-%3.png").arg(level.id).arg(column).arg(row);
        const QString path = dir.filePath(file);
        // Paths are listed in submit order, whether or not the write later fails.
        encoders.Submit(std::move(image), path);
        result.files << path;
      }
    }
  }
  // Finish waits for every queued tile; if any write failed, the set stops before MapTiles.xml is
  // written.
  result.error = encoders.Finish();
  if (!result.error.isEmpty()) return result;
  // MapTiles.xml is listed last, after every tile, and GenerateDemoProject relies on that when it
  // counts the tiles.
  const QString description = dir.filePath(QStringLiteral("MapTiles.xml"));
  if (!WriteFile(description, MapTilesXml(name, dirName, result.levels), &result.error))
    return result;
  result.files << description;
  result.ok = true;
  return result;
}

}  // namespace velmo::demo
