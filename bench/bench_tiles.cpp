// Full-view redraws of a raster tile set at 1920 x 1200 pixels through the
// tile-layer interpreter, beside the floor of the same work done by hand in
// the same run:
//   - decode/...: reading the view's tile files and decoding them with
//     QImageReader alone, nothing drawn (the floor of any redraw that has to
//     decode);
//   - decode_keep/...: the same, keeping the decoded images until the view
//     is complete, as a redraw that caches them must (fresh memory for
//     every tile: on a virtual machine its page faults cost more than the
//     decoding);
//   - plain_qpainter/...: drawing the view's tiles, decoded beforehand, with
//     QPainter::drawImage into the same rectangles (the floor of a redraw
//     from decoded tiles).
// Redraws are measured with the operating system's file cache cold (the
// view's tile files evicted before each redraw) and warm, and with decoded
// tiles kept in the bounded tile cache between redraws.
//
// The tile set is generated at start-up as the offline store lays one out
// for a forest unit of 12 x 8 km: levels P16 to P1 of 500 x 500 pixel
// tiles, JPEG as stored maps are ("j"), and the two finest levels of the
// middle 6 x 4 km again as PNG with transparency ("p"). Views are taken at scales that select P1
// and P2, among them the worst case just before the next coarser level takes over, where tiles come
// out 263 pixels wide and a view needs about fifty. Before timing, the interpreter's picture is
// compared pixel by pixel with the plain QPainter one.

#include "mapservices/Registration.h"
#include "mapservices/TileLayerInterpret.h"

#include "platform/QPainterCanvas.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using velmo::Create;
using velmo::Owned;

constexpr int kWidth = 1920;
constexpr int kHeight = 1200;
constexpr int kTilePixels = 500;
// The unit, and the centre every view looks at.
struct Extent {
  double minX;
  double minY;
  double width;
  double height;
};
constexpr Extent kUnit{-700000.0, -1150000.0, 12000.0, 8000.0};
constexpr double kCentreX = kUnit.minX + kUnit.width / 2;
constexpr double kCentreY = kUnit.minY + kUnit.height / 2;
// The PNG overlay covers the middle of the unit, enough for every view.
constexpr Extent kMiddle{kCentreX - 3000.0, kCentreY - 2000.0, 6000.0, 4000.0};

struct Level {
  int pixelSize;  // metres per pixel of the tile images
  int columns;
  int rows;
};

std::vector<Level> Levels(const Extent& extent, int finest, int coarsest) {
  std::vector<Level> levels;
  for (int p = coarsest; p >= finest; p /= 2) {
    const double side = kTilePixels * p;
    levels.push_back({p, static_cast<int>(std::ceil((extent.width + 100.0) / side)),
                      static_cast<int>(std::ceil((extent.height + 100.0) / side))});
  }
  return levels;
}

// One tile: stands as irregular polygons in greens and browns with their
// boundaries, over a grain of noise that keeps the JPEG as heavy as a
// picture of a forest is; for the PNG overlay, the stands are half
// transparent and there is no grain.
QImage TileImage(std::mt19937& rng, bool overlay) {
  QImage image(kTilePixels, kTilePixels,
               overlay ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image.fill(overlay ? QColor(0, 0, 0, 0) : QColor(70, 95, 60));
  std::uniform_int_distribution<int> coord(-50, kTilePixels + 50);
  std::uniform_int_distribution<int> tone(0, 60);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int k = 0; k < 14; ++k) {
    QPolygon polygon;
    const int cx = coord(rng);
    const int cy = coord(rng);
    for (int i = 0; i < 9; ++i) {
      const double a = 2.0 * std::numbers::pi * i / 9.0;
      const double r = 60 + tone(rng) * 2;
      polygon << QPoint(cx + static_cast<int>(r * std::cos(a)),
                        cy + static_cast<int>(r * std::sin(a)));
    }
    p.setBrush(QColor(40 + tone(rng), 90 + tone(rng), 30 + tone(rng) / 2, overlay ? 110 : 255));
    p.setPen(QPen(QColor(20, 20, 20), overlay ? 2.0 : 1.0));
    p.drawPolygon(polygon);
  }
  p.end();
  if (!overlay) {
    uint32_t state = static_cast<uint32_t>(rng()) | 1U;
    for (int y = 0; y < kTilePixels; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < kTilePixels; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int g = static_cast<int>(state % 25U) - 12;
        const QRgb c = line[x];
        line[x] = qRgb(std::clamp(qRed(c) + g, 0, 255), std::clamp(qGreen(c) + g, 0, 255),
                       std::clamp(qBlue(c) + g, 0, 255));
      }
    }
  }
  return image;
}

struct TileSet {
  QString dir;
  QString ext;
  std::vector<QString> files;
  qint64 bytes = 0;
};

TileSet WriteTileSet(const QString& root, const QString& name, const QString& ext,
                     const Extent& extent, const std::vector<Level>& levels, bool overlay) {
  TileSet set{root + u'/' + name + u'/', ext, {}, 0};
  QDir().mkpath(set.dir);
  std::mt19937 rng(overlay ? 11 : 7);
  QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map><dir>") + name +
                QStringLiteral("</dir><name>") + name + QStringLiteral("</name><ext>") + ext +
                QStringLiteral("</ext><TileMatrixSet>");
  for (const Level& l : levels) {
    const QString id = QStringLiteral("P%1").arg(l.pixelSize);
    xml += QStringLiteral(
               "<TileMatrix><ID>%1</ID><MinX>%2</MinX><MinY>%3</MinY><TileWidth>%4</TileWidth>"
               "<TileHeight>%4</TileHeight><OverX>0</OverX><OverY>0</OverY>"
               "<MatrixWidth>%5</MatrixWidth><MatrixHeight>%6</MatrixHeight></TileMatrix>")
               .arg(id)
               .arg(extent.minX - 100.0, 0, 'f', 0)
               .arg(extent.minY - 100.0, 0, 'f', 0)
               .arg(kTilePixels * l.pixelSize)
               .arg(l.columns)
               .arg(l.rows);
    for (int c = 0; c < l.columns; ++c) {
      for (int r = 0; r < l.rows; ++r) {
        const QString path = set.dir + id + QStringLiteral("_%1-%2.").arg(c).arg(r) + ext;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        TileImage(rng, overlay).save(&file, overlay ? "PNG" : "JPEG", overlay ? 50 : 80);
        set.bytes += file.size();
        set.files.push_back(path);
      }
    }
  }
  xml += QStringLiteral("</TileMatrixSet></map>\n");
  QFile description(set.dir + QStringLiteral("MapTiles.xml"));
  description.open(QIODevice::WriteOnly);
  description.write(xml.toUtf8());
  return set;
}

// Drops the files' pages from the operating system's cache (written pages
// must have reached the disk first).
void Evict(const std::vector<QString>& files) {
#ifdef __linux__
  for (const QString& f : files) {
    const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
#else
  (void)files;
#endif
}

// A view: the centre of the unit at a number of metres per pixel.
struct ViewSpec {
  const char* name;
  double metresPerPixel;
};
const std::vector<ViewSpec> kViews = {
    {"P1_500px", 1.0},  // P1 tiles 500 pixels wide
    {"P1_263px", 1.9},  // P1 at its smallest: the most tiles of any view
    {"P2_500px", 2.0},  // P2 takes over
    {"P2_263px", 3.8},  // P2 at its smallest
};

struct Scene {
  platform::QPainterCanvas canvas{kWidth, kHeight};
  Owned<velmo::TCanvasDevice> device = Create<velmo::TCanvasDevice>();
  explicit Scene(double metresPerPixel) {
    canvas.setAntialiasing(false);
    device->SetCanvas(&canvas);
    device->GetPage()->SetColor(0xFFFFFFFF);
    device->GetProjection()->ChangeProjection(kCentreX, kCentreY, 5333.0 * metresPerPixel);
  }
};

// The tiles a view needs and where they go, found independently of the
// interpreter (the sets have no overlap).
struct PlacedTile {
  QString path;
  QRect target;
};

std::vector<PlacedTile> TilesOfView(velmo::TGis_VelmoTilesLayer& layer, Scene& scene) {
  std::vector<PlacedTile> tiles;
  const velmo::TPageProjection& projection = *scene.device->GetProjection();
  velmo::TGis_VelmoTilesMatrix* level =
      velmo::TGis_VelmoTilesLayerInterpret::ChooseLevel(layer, projection);
  const velmo::TDoubleRect view = projection.GetClipModelView();
  for (int c = 0; c < level->FMatrixWidth; ++c) {
    for (int r = 0; r < level->FMatrixHeight; ++r) {
      const double x0 = level->MinX() + c * level->FTileWidth;
      const double y0 = level->MinY() + r * level->FTileHeight;
      const double x1 = x0 + level->FTileWidth;
      const double y1 = y0 + level->FTileHeight;
      if (!(view.MaxX > x0 && view.MaxY > y0 && view.MinX < x1 && view.MinY < y1)) continue;
      const velmo::TFloatPoint tl = projection.GetPagePoint(x0, y1);
      const velmo::TFloatPoint br = projection.GetPagePoint(x1, y0);
      const int left = static_cast<int>(tl.X);
      const int top = static_cast<int>(tl.Y);
      tiles.push_back(
          {layer.TileFileName(*level, c, r),
           QRect(left, top, static_cast<int>(br.X) - left, static_cast<int>(br.Y) - top)});
    }
  }
  return tiles;
}

QImage Decode(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  QByteArray bytes = file.readAll();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.read();
}

struct Case {
  TileSet* set;
  Owned<velmo::TGis_VelmoTilesLayer> layer;
  ViewSpec view;
  std::unique_ptr<Scene> scene;
  std::vector<PlacedTile> tiles;
  std::vector<QString> files;
  std::vector<QImage> decoded;  // converted as the cache keeps them
  std::shared_ptr<velmo::TileCache> warmCache = std::make_shared<velmo::TileCache>();
};

int Redraw(Case& c, const std::shared_ptr<velmo::TileCache>& cache) {
  c.scene->device->Clear();
  auto interpret = Create<velmo::TGis_VelmoTilesLayerInterpret>();
  interpret->SetTileCache(cache);
  interpret->Reset(c.scene->device.get());
  interpret->SetInput(c.layer.get());
  interpret->DoIt();
  c.scene->canvas.image();  // ends the painter: the picture is complete
  return interpret->LastCounts().drawn;
}

void DrawPlain(QImage& image, const Case& c) {
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(image.rect(), QColor(0xFF, 0xFF, 0xFF));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (size_t k = 0; k < c.tiles.size(); ++k) p.drawImage(c.tiles[k].target, c.decoded[k]);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<std::string> cases)
      : ConsoleReporter(OO_Tabular), cases_(std::move(cases)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        cpu_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nfull-view redraws at %dx%d, wall time in ms (same run)\n", kWidth, kHeight);
    std::printf("%-12s %8s %8s | %8s %8s %8s | %8s %8s %8s\n", "view", "cold", "decode", "warm",
                "decode", "decode", "cached", "qpainter", "ratio");
    std::printf("%-12s %8s %8s | %8s %8s %8s | %8s %8s %8s\n", "", "redraw", "cold", "redraw",
                "warm", "kept", "redraw", "drawImage", "cached/qp");
    for (const std::string& c : cases_) {
      const double cold = times_["redraw_cold/" + c];
      const double warm = times_["redraw_warm_files/" + c];
      const double cached = times_["redraw_cached/" + c];
      const double decodeCold = times_["decode_cold/" + c];
      const double decodeWarm = times_["decode_warm/" + c];
      const double decodeKept = times_["decode_keep_warm/" + c];
      const double plain = times_["plain_qpainter/" + c];
      std::printf("%-12s %8.2f %8.2f | %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f\n", c.c_str(), cold,
                  decodeCold, warm, decodeWarm, decodeKept, cached, plain,
                  plain > 0 ? cached / plain : 0.0);
    }
    std::printf(
        "\nthe same, CPU time in ms of the drawing thread (a loaded machine inflates "
        "wall time)\n");
    std::printf("%-12s %8s %8s | %8s %8s %8s | %8s %8s\n", "view", "cold", "decode", "warm",
                "decode", "decode", "cached", "qpainter");
    for (const std::string& c : cases_) {
      std::printf("%-12s %8.2f %8.2f | %8.2f %8.2f %8.2f | %8.2f %8.2f\n", c.c_str(),
                  cpu_["redraw_cold/" + c], cpu_["decode_cold/" + c],
                  cpu_["redraw_warm_files/" + c], cpu_["decode_warm/" + c],
                  cpu_["decode_keep_warm/" + c], cpu_["redraw_cached/" + c],
                  cpu_["plain_qpainter/" + c]);
    }
  }

 private:
  std::vector<std::string> cases_;
  std::map<std::string, double> times_;
  std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  velmo::RegisterMapServicesClasses();
  QTemporaryDir root;
  QElapsedTimer clock;
  clock.start();
  std::vector<TileSet> sets;
  sets.push_back(WriteTileSet(root.path(), QStringLiteral("ortofoto"), QStringLiteral("j"), kUnit,
                              Levels(kUnit, 1, 16), false));
  sets.push_back(WriteTileSet(root.path(), QStringLiteral("mapa"), QStringLiteral("p"), kMiddle,
                              Levels(kMiddle, 1, 2), true));
#ifdef __linux__
  ::sync();
#endif
  for (const TileSet& s : sets) {
    std::printf("tile set %-9s %4zu tiles, %6.1f MB\n", qPrintable(QDir(s.dir).dirName()),
                s.files.size(), static_cast<double>(s.bytes) / 1048576.0);
  }
  std::printf("generated in %.1f s\n", static_cast<double>(clock.elapsed()) / 1000.0);

  std::vector<std::unique_ptr<Case>> cases;
  std::vector<std::string> names;
  bool same = true;
  for (TileSet& s : sets) {
    for (const ViewSpec& v : kViews) {
      if (s.ext == u"p" && v.metresPerPixel > 2.0) continue;  // the PNG set has P1 and P2 only
      auto c = std::make_unique<Case>();
      c->set = &s;
      c->view = v;
      c->layer = Create<velmo::TGis_VelmoTilesLayer>();
      c->layer->SetMapDir(s.dir);
      c->layer->SetReadDefinition(false);
      c->scene = std::make_unique<Scene>(v.metresPerPixel);
      c->tiles = TilesOfView(*c->layer, *c->scene);
      for (const PlacedTile& t : c->tiles) {
        c->files.push_back(t.path);
        QImage image = Decode(t.path);
        c->decoded.push_back(image.convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32));
      }
      // The same picture before speed means anything.
      const int drawn = Redraw(*c, c->warmCache);
      QImage plain(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
      DrawPlain(plain, *c);
      const QImage& ours = c->scene->canvas.image();
      long differing = 0;
      for (int y = 0; y < kHeight; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
        for (int x = 0; x < kWidth; ++x) differing += a[x] != b[x] ? 1 : 0;
      }
      const std::string name =
          QStringLiteral("%1_%2").arg(s.ext, QString::fromLatin1(v.name)).toStdString();
      std::printf("%-12s %2zu tiles (interpreter drew %2d), cache %5.1f MB, %ld pixels differ\n",
                  name.c_str(), c->tiles.size(), drawn,
                  static_cast<double>(c->warmCache->Bytes()) / 1048576.0, differing);
      same = same && differing == 0 && drawn == static_cast<int>(c->tiles.size());
      names.push_back(name);
      cases.push_back(std::move(c));
    }
  }

  for (auto& owned : cases) {
    Case* c = owned.get();
    const std::string name = names[&owned - cases.data()];
    benchmark::RegisterBenchmark(("redraw_cold/" + name).c_str(),
                                 [c](benchmark::State& s) {
                                   for (auto _ : s) {
                                     s.PauseTiming();
                                     Evict(c->files);
                                     auto cache = std::make_shared<velmo::TileCache>();
                                     s.ResumeTiming();
                                     benchmark::DoNotOptimize(Redraw(*c, cache));
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("decode_cold/" + name).c_str(),
                                 [c](benchmark::State& s) {
                                   for (auto _ : s) {
                                     s.PauseTiming();
                                     Evict(c->files);
                                     s.ResumeTiming();
                                     for (const QString& f : c->files)
                                       benchmark::DoNotOptimize(Decode(f));
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("redraw_warm_files/" + name).c_str(),
                                 [c](benchmark::State& s) {
                                   for (auto _ : s) {
                                     s.PauseTiming();
                                     auto cache = std::make_shared<velmo::TileCache>();
                                     s.ResumeTiming();
                                     benchmark::DoNotOptimize(Redraw(*c, cache));
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("decode_warm/" + name).c_str(),
                                 [c](benchmark::State& s) {
                                   for (auto _ : s) {
                                     for (const QString& f : c->files)
                                       benchmark::DoNotOptimize(Decode(f));
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("decode_keep_warm/" + name).c_str(),
                                 [c](benchmark::State& s) {
                                   for (auto _ : s) {
                                     std::vector<QImage> kept;
                                     for (const QString& f : c->files) kept.push_back(Decode(f));
                                     benchmark::DoNotOptimize(kept.data());
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("redraw_cached/" + name).c_str(),
                                 [c](benchmark::State& s) {
                                   for (auto _ : s)
                                     benchmark::DoNotOptimize(Redraw(*c, c->warmCache));
                                   s.counters["cache_MB"] =
                                       static_cast<double>(c->warmCache->Bytes()) / 1048576.0;
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("plain_qpainter/" + name).c_str(),
                                 [c](benchmark::State& s) {
                                   QImage image(kWidth, kHeight,
                                                QImage::Format_ARGB32_Premultiplied);
                                   for (auto _ : s) DrawPlain(image, *c);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(names);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return same ? 0 : 1;
}
