// The main window's map: project opening, the forest model's loading, the
// raster maps, the full redraw and the pointer input of the map view.

#include "app/MainForm.h"
#include "app/ProjectFile.h"
#include "app/ProjectPath.h"

#include "geometry/Device.h"
#include "geometry/Geometry.h"
#include "geometry/Projection.h"
#include "mapservices/TileCache.h"
#include "mapservices/TileLayerInterpret.h"
#include "models/ForestModel.h"
#include "models/ForestSelector.h"
#include "platform/QPainterCanvas.h"
#include "platform/Services.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velmo {

namespace {

// Gesture identifiers and flag bits that FormGesture receives. The flags are tested bit by bit,
// and the begin bit is checked before the end bit.
constexpr int kZoomGesture = 259;
constexpr int kPanGesture = 260;
constexpr int kGestureBegin = 1;
constexpr int kGestureEnd = 4;
// A press that moves less than this is still a tap: a finger never lies
// still on glass.
constexpr double kTapSlop = 8.0;

// The picture drawn in place of a missing tile of an opaque map.
std::shared_ptr<platform::Bitmap> MakeMissingTile() {
  // A 256 by 256 grey square with lighter diagonal stripes. The 16 lines start at d = -256, -224,
  // and so on up to 224, so the stripes cover the whole square.
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0x60, 0x60, 0x60));
  QPainter painter(&image);
  painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
  for (int d = -256; d < 256; d += 32) painter.drawLine(d, 256, d + 256, 0);
  painter.end();
  return std::make_shared<platform::QImageBitmap>(std::move(image));
}

}  // namespace

// ---- project opening -----------------------------------------------------------

Tgis_ForestModel* TMainForm::LHC() const {
  // Non-owning. It is null until AfterLoadDET accepts a model, and null again after CloseProject.
  return lhc_.get();
}

TForestModelSelector* TMainForm::FMSelector() const {
  return fmSelector_.get();
}

void TMainForm::CloseProject() {
  // Stand lookups must never answer from the project being left: its model
  // and selector go now, and a model still loading for it is dropped when
  // it arrives (the generation no longer matches).
  ++generation_;
  fmSelector_.reset();
  lhc_.reset();
  stand_ = {};
  bookRequest_ = {};
  oddList_.clear();
  dilList_.clear();
  porList_.clear();
  pskList_.clear();
  findUnitsAvailable_ = false;
  maps_.Clear();
  // A new project starts with an empty tile cache.
  tileCache_ = std::make_shared<TileCache>();
  if (tileInterpret_) tileInterpret_->SetTileCache(tileCache_);
  state_.Tiles.clear();
}

bool TMainForm::LoadProject(const QString& fileName, bool autoView) {
  // 1. The map screen, emptied.
  lhcListForm_.Hide();
  // A missing file leaves the open project untouched, because CloseProject has not run yet.
  if (!QFileInfo(fileName).isFile()) {
    platform::userMessages().showError(QStringLiteral("Soubor projektu ") + fileName +
                                       QStringLiteral(" neexistuje!"));
    ShowLHCList();
    return false;
  }
  // This stays false for the whole load and is set back to true only after the new view has been
  // saved.
  state_.MapChangeActive = false;
  CloseProject();
  // The emptied map is shown before the slow reading starts.
  if (mapCanvas_) mapCanvas_->clear(state_.FBColor);
  Q_EMIT mapChanged();
  platform::processPendingEvents();

  // 2.-4. The status, the project's paths and settings.
  WriteStatus([&fileName](TRealIniFile& ini) {
    return ini.WriteString(QStringLiteral("STATUS"), QStringLiteral("Project"), fileName);
  });
  // The project paths must be set before CheckDirectories and before iniFile_ is opened on
  // TProjectPath::CFG, which is derived from them.
  TProjectPath::Clear();
  TProjectPath::UID = GetUser();
  TProjectPath::Project = fileName;
  QString failed;
  if (!TProjectPath::CheckDirectories(Directories().publicDir, &failed)) {
    platform::userMessages().showError(QStringLiteral("Nelze vytvořit složku ") + failed);
    ShowLHCList();
    return false;
  }
  iniFile_ = std::make_unique<TRealIniFile>(TProjectPath::CFG);
  projectName_ = TProjectPath::PurePrj;

  // 5.-6. The project file.
  TProjectFile project;
  QString error;
  if (!project.Load(fileName, &error)) {
    // The map stays empty, the user knows why; the project is open all the
    // same so that its user layers can be worked on.
    platform::userMessages().showError(QStringLiteral("Soubor projektu ") + fileName +
                                       QStringLiteral(" nelze přečíst: ") + error);
  }
  // BookDatabase builds its file name from dbPath_ and sRok_.
  dbPath_ = project.Directory();
  const QString mapDirectory = project.FilePath(QStringLiteral("Map"));
  const QString forestFile = project.FilePath(QStringLiteral("Det"));
  sRok_ = project.Value(QStringLiteral("Det"), QStringLiteral("rok")).trimmed();

  // 7.-10. The forest model on its worker, the raster maps.
  progressVisible_ = true;
  Q_EMIT changed();
  // LoadDET only starts a worker and returns at once, while LoadMap reads synchronously. The
  // forest model therefore usually arrives after the first redraw.
  if (!forestFile.isEmpty()) LoadDET(forestFile);
  LoadMap(mapDirectory);
  // The progress indicator stays visible only while proc_ holds elements.
  progressVisible_ = proc_ && proc_->ElementsCount() > 0;

  // 11.-13. The view, the map.
  if (autoView) {
    Projection_Load();
  } else {
    ChangeProjectionByFirstMapTile();
  }
  Review(false);
  ShowScaleAndCoords();
  Projection_Save();
  state_.MapChangeActive = true;
  Q_EMIT changed();
  platform::processPendingEvents();
  // 14. The map-browsing tool.
  state_.ActiveTool = 0;
  return true;
}

void TMainForm::LoadDET(const QString& fileName) {
  // With no file, no worker starts and the project stays without a forest model, since
  // CloseProject already dropped the old one.
  if (!QFileInfo(fileName).isFile()) {
    platform::userMessages().showError(QStringLiteral("Čtení DET : soubor ") + fileName +
                                       QStringLiteral(" neexistuje!"));
    return;
  }
  SetStandLabel(QStringLiteral("Čtení..."));
  // The result is shared by the worker, which fills it, and the finished slot, which reads it.
  auto result = std::make_shared<ForestModelLoadResult>();
  // The worker only reads the file into a model nobody else sees; the
  // model changes hands on this thread, in AfterLoadDET. The hand-over is
  // said in our own code too (a release store the finished slot acquires):
  // Qt's queued signal orders it as well, but inside Qt, where the thread
  // checker does not look, and a worker left by a closed project is not
  // waited for.
  auto published = std::make_shared<std::atomic<bool>>(false);
  // The generation is captured now. If a project is opened or closed before the worker ends, the
  // captured value no longer matches generation_.
  const uint64_t generation = generation_;
  std::unique_ptr<QThread> thread(QThread::create([result, published, fileName] {
    *result = LoadForestModel(fileName);
    published->store(true, std::memory_order_release);
  }));
  QThread* raw = thread.get();
  // With this as the context object, the slot runs on this object's thread even though finished is
  // emitted by the worker.
  connect(raw, &QThread::finished, this, [this, raw, generation, result, published] {
    // The loader is looked up and waited for before it is erased, so the QThread is never
    // destroyed while still running.
    const auto it = std::find_if(loaders_.begin(), loaders_.end(),
                                 [raw](const Loader& l) { return l.thread.get() == raw; });
    if (it != loaders_.end()) {
      it->thread->wait();
      loaders_.erase(it);
    }
    // Pairs with the worker's store, always made before it finishes.
    [[maybe_unused]] const bool ready = published->load(std::memory_order_acquire);
    AfterLoadDET(generation, result);
  });
  // loaders_ owns the thread. It is started only after the connection exists, so its finished
  // signal cannot be missed.
  loaders_.push_back({std::move(thread), generation});
  raw->start();
  Q_EMIT changed();
}

void TMainForm::AfterLoadDET(uint64_t generation,
                             const std::shared_ptr<ForestModelLoadResult>& result) {
  // The result of a stale load is discarded without touching lhc_ or stand_.
  if (generation != generation_) {
    // Loaded for a project that is no longer open.
    result->reset();
    Q_EMIT changed();
    return;
  }
  // Finding units stays off until AfterLoadDetFillCombos finds at least one unit.
  findUnitsAvailable_ = false;
  for (const QString& w : result->warnings) qWarning().noquote() << "forest model:" << w;
  if (result->ok()) {
    // The model moves out of the result into lhc_. The first LHC becomes the current one, and the
    // selector is indexed over it with stand groups as both frame classes.
    lhc_ = std::move(result->model);
    lhc_->SetActualLHC(lhc_->FirstLHC());
    fmSelector_ = Create<TForestModelSelector>();
    fmSelector_->SetForestModel(lhc_.get());
    fmSelector_->SetFrameClass(&Tgis_PorostniSkupina::staticClass());
    fmSelector_->SetReferenceFrameClass(&Tgis_PorostniSkupina::staticClass());
    // The model is only read from here on.
    fmSelector_->BuildIndex();
    // This fills the find-stand lists and, through ed_oddChange, selects the first entry at every
    // level.
    AfterLoadDetFillCombos();
    SetStandLabel(QStringLiteral("OK"));
  } else {
    qWarning().noquote() << "forest model:" << result->error;
    // Elements the failed load left behind go with the result.
    result->reset();
    SetStandLabel(QStringLiteral("OK"));
  }
  Q_EMIT changed();
}

void TMainForm::AfterLoadDetFillCombos() {
  // On this thread: nobody replaces the model meanwhile.
  oddList_.clear();
  dilList_.clear();
  porList_.clear();
  pskList_.clear();
  // Only members of the current LHC that are item units are walked. Their forest-unit members give
  // the first list's names.
  Tgis_LHC* unit = lhc_ ? lhc_->GetActualLHC() : nullptr;
  if (unit != nullptr) {
    for (TElement* b : unit->Members()) {
      auto* beat = dynamic_cast<Tgis_ItemsForestUnit*>(b);
      if (beat == nullptr) continue;
      for (TElement* o : beat->Members()) {
        if (auto* odd = dynamic_cast<Tgis_ForestUnit*>(o)) oddList_ << odd->GetName();
      }
    }
  }
  findUnitsAvailable_ = !oddList_.isEmpty();
  // Selecting index 0 cascades through ed_DilChange, ed_porChange and ed_PSKChange, so every list
  // and stand_ are filled.
  if (findUnitsAvailable_) ed_oddChange(0);
  Q_EMIT changed();
}

void TMainForm::LoadMap(const QString& directory) {
  // An empty directory name keeps whatever maps_ holds, which is nothing after CloseProject.
  if (directory.isEmpty()) return;
  state_.MapChangeActive = false;
  // Events are processed after each progress text so it appears while the reading blocks this
  // thread.
  maps_.LoadMap(directory, [this](const QString& text) {
    SetProgressText(text, true);
    platform::processPendingEvents();
  });
  // Maps that were left out are only logged; the user is not told.
  for (const QString& problem : maps_.Problems()) qWarning().noquote() << "maps:" << problem;
  // Whatever was shown before, drawing restarts from the first map.
  state_.ActualMap = 0;
  state_.ActualTileMatrix = 0;
  Q_EMIT changed();
}

void TMainForm::ChangeProjectionByFirstMapTile() {
  // With no maps or no projection, the view is left as it is.
  TGis_VelmoTilesLayer* map = maps_.Map(0);
  TPageProjection* projection = Projection();
  if (map == nullptr || projection == nullptr) return;
  projection->SetModelView(map->GetDoubleRect());
}

// ---- the full redraw ------------------------------------------------------------

int TMainForm::StopReviews() {
  // Every slot holding 1 becomes 2, and the first slot holding 0 is returned, or -1 when there is
  // none. Review marks its own slot 1 while drawing and 0 afterwards.
  int free = -1;
  for (size_t i = 0; i < state_.Reviews.size(); ++i) {
    if (state_.Reviews[i] == 0 && free < 0) free = static_cast<int>(i);
    if (state_.Reviews[i] == 1) state_.Reviews[i] = 2;
  }
  return free;
}

void TMainForm::Review(bool) {
  // Nothing is drawn in the background or before a canvas and device exist.
  if (state_.Application_Background || !mapCanvas_ || device_ == nullptr) return;
  if (state_.Reviewing) {
    // Asked for from an event let through by the running redraw: that one
    // starts again with the newest view once its current step ends.
    StopReviews();
    reviewAgain_ = true;
    if (tileInterpret_) tileInterpret_->SetBreak(true);
    return;
  }
  state_.AreaBlinked = false;
  // Reviewing is set before events are processed, so a nested call takes the restart branch
  // instead of drawing on top.
  state_.Reviewing = true;
  // When every slot is taken, the redraw still runs, only without a slot to mark.
  const int slot = StopReviews();
  if (slot >= 0) state_.Reviews[static_cast<size_t>(slot)] = 1;
  platform::processPendingEvents();
  int rounds = 0;
  do {
    reviewAgain_ = false;
    // The slot is marked 1 again each round, because a nested Review's StopReviews turned it into
    // 2.
    if (slot >= 0) state_.Reviews[static_cast<size_t>(slot)] = 1;
    // A size that arrived during the previous round is applied between rounds, never in the middle
    // of a draw.
    if (pendingSize_.isValid()) ApplyMapSize(std::exchange(pendingSize_, QSize()));
    DrawMap();
    // A user who keeps panning must still see a map: after a few restarts
    // the newest view is drawn to its end.
  } while (reviewAgain_ && ++rounds < 20);
  if (slot >= 0) state_.Reviews[static_cast<size_t>(slot)] = 0;
  // The user layers, their labels and the GPS marks are drawn here once
  // they exist.
  Bm = mapCanvas_->image().copy();
  state_.Reviewing = false;
  Q_EMIT mapChanged();
}

void TMainForm::DrawMap() {
  // Background maps of map servers come below the raster maps once they
  // exist; without them the whole view is the background colour.
  mapCanvas_->clear(state_.FBColor);
  DrawTiles();
}

void TMainForm::DrawTiles() {
  // An out-of-range ActualMap gives null, and the view stays just the background colour.
  TGis_VelmoTilesLayer* map = maps_.Map(state_.ActualMap);
  if (map == nullptr) return;
  // The interpreter is created on first use and shares the tile cache that CloseProject replaces.
  if (!tileInterpret_) {
    tileInterpret_ = Create<TGis_VelmoTilesLayerInterpret>();
    tileInterpret_->SetTileCache(tileCache_);
  }
  if (!missingTile_) missingTile_ = MakeMissingTile();
  // When no level is chosen, ActualTileMatrix keeps its previous value.
  if (TGis_VelmoTilesMatrix* level =
          TGis_VelmoTilesLayerInterpret::ChooseLevel(*map, *device_->GetProjection())) {
    state_.ActualTileMatrix = map->IndexOf(level);
  }
  // Tiles of a map with transparent tiles may be missing on purpose.
  const bool transparent = map->FExt.startsWith(u'p', Qt::CaseInsensitive);
  tileInterpret_->SetMissingTile(transparent ? nullptr : missingTile_);
  // This clears a break left by a nested Review, so the new round draws fully unless broken again.
  tileInterpret_->SetBreak(false);
  tileInterpret_->Reset(device_);
  // MAP_Transparency is clamped to 0..100 first. For example, 30 gives an opacity of 0.7, -5 gives
  // 1.0 and 130 gives 0.0.
  device_->SetOpacity(static_cast<float>(100 - std::clamp(state_.MAP_Transparency, 0, 100)) /
                      100.0F);
  tileInterpret_->SetInput(map);
  tileInterpret_->DoIt();
  // The input is detached and the opacity restored, so later drawing on the device is unaffected.
  tileInterpret_->SetInput(nullptr);
  device_->SetOpacity(1.0F);
}

QSize TMainForm::MapSize() const {
  return mapCanvas_ ? QSize(mapCanvas_->width(), mapCanvas_->height()) : QSize();
}

void TMainForm::SetMapSize(int width, int height) {
  ImageResize(QSize(width, height));
}

void TMainForm::ApplyMapSize(QSize size) {
  // The canvas is replaced, not resized. Bm is reset to the background colour until the next
  // Review copies the canvas.
  mapCanvas_ = std::make_unique<platform::QPainterCanvas>(size.width(), size.height());
  mapCanvas_->clear(state_.FBColor);
  Bm = QImage(size, QImage::Format_ARGB32_Premultiplied);
  Bm.fill(QColor::fromRgba(state_.FBColor));
  // The page follows the canvas; the view keeps its centre and scale.
  if (device_ != nullptr) device_->SetCanvas(mapCanvas_.get());
}

void TMainForm::ImageResize(QSize size) {
  // Sizes outside 1..16384 on either side are ignored.
  if (size.width() < 1 || size.height() < 1 || size.width() > 16384 || size.height() > 16384) {
    return;
  }
  if (size == MapSize()) return;
  if (state_.Reviewing) {
    // The running redraw draws on the current canvas; it takes the new one
    // when it starts again.
    pendingSize_ = size;
    // During a redraw this only requests a restart, which picks up pendingSize_.
    Review(false);
    return;
  }
  ApplyMapSize(size);
  Review(false);
  ShowScaleAndCoords();
}

void TMainForm::SetScaleStripLength(int pixels) {
  // A negative length becomes 0.
  scaleStripLength_ = std::max(0, pixels);
  ShowScaleAndCoords();
}

void TMainForm::ShowScaleAndCoords() {
  TPageProjection* projection = Projection();
  if (projection == nullptr) return;
  // Only the strip length minus 20 pixels is measured. For example, 220 pixels measures 200.
  const double n = scaleStripLength_ - 20.0;
  const double length = projection->GetModelLengthHoriz(n);
  static constexpr double kSteps[] = {0, 1, 2, 5, 10, 25, 50, 100, 200, 500, 1000};
  double step = 0;
  for (const double s : kSteps) {
    // kSteps is ascending, so step ends as the largest value strictly below length. A length of
    // 730 gives 500, and a length of 0 or less gives 0.
    if (s < length) step = s;
  }
  // Above 1000, whole thousands are used. For example, 3700 gives 3000, shown as "3 km", while
  // 2500 gives 2000, shown as "2000 m" because the length is below 3000.
  if (step == 1000) step = std::floor(length / 1000.0) * 1000.0;
  // step / MultX turns the model length back into pixels. It gives 0 when MultX is not positive.
  const double pixels = projection->MultX > 0 ? step / projection->MultX : 0.0;
  scaleBarWidth_ = static_cast<int>(std::lround(pixels));
  scaleBarText_ = length >= 3000 ? QString::number(step / 1000.0, 'f', 0) + QStringLiteral(" km")
                                 : QString::number(step, 'f', 0) + QStringLiteral(" m");
  Q_EMIT changed();
}

void TMainForm::BlinkArea(TGeometry* area) {
  auto* shape = dynamic_cast<TAreaElement*>(area);
  // ImDrawing keeps a second blink from starting while one is drawing.
  if (shape == nullptr || state_.ImDrawing || !mapCanvas_ || device_ == nullptr) return;
  state_.ImDrawing = true;
  // The whole image and every ring of the area in one path: filled by the
  // even-odd rule, everything outside the area darkens.
  platform::Path path;
  const int32_t w = mapCanvas_->width();
  const int32_t h = mapCanvas_->height();
  // The first ring is always the four corners of the whole image.
  path.points = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  path.ringLengths = {4};
  std::vector<TAreaElement*> parts;
  // A multi-area is split into its area elements. Parts that cannot be prepared for drawing are
  // skipped.
  if (dynamic_cast<TMultiAreaElement*>(shape) != nullptr) {
    for (TElement* e : shape->Elements()) {
      if (auto* part = dynamic_cast<TAreaElement*>(e)) parts.push_back(part);
    }
  } else {
    parts.push_back(shape);
  }
  for (TAreaElement* part : parts) {
    if (!device_->PrepareForPolyPolygon(part)) continue;
    const auto points = device_->PreparedPoints();
    for (const TPagePoint& p : points) {
      path.points.push_back({p.x, p.y});
    }
    for (const int32_t n : device_->PreparedLengths()) path.ringLengths.push_back(n);
  }
  mapCanvas_->beginScene();
  mapCanvas_->setBrush({platform::BrushKind::Solid, 0xFF000000u});
  // Black at 0.6 opacity. With even-odd filling, the area's inside is the only part left
  // undarkened.
  mapCanvas_->fillPath(path, 0.6F);
  mapCanvas_->setStroke({3.0F, 0xFFFF0000u, platform::StrokeDash::Solid,
                         platform::StrokeJoin::Round, platform::StrokeCap::Round,
                         platform::StrokeKind::Solid});
  // The outline of the area alone, not the image's edge.
  platform::Path outline;
  // The first four points and the first ring length are skipped, so only the area's own rings are
  // outlined.
  outline.points.assign(path.points.begin() + 4, path.points.end());
  outline.ringLengths.assign(path.ringLengths.begin() + 1, path.ringLengths.end());
  mapCanvas_->strokePath(outline, 1.0F);
  mapCanvas_->endScene();
  // The next tap repaints Bm over the darkened picture.
  state_.AreaBlinked = true;
  state_.ImDrawing = false;
  Q_EMIT mapChanged();
}

// ---- stand lookup ------------------------------------------------------------------

void TMainForm::SetStandLabel(const QString& text) {
  standLabel_ = text;
  Q_EMIT changed();
}

QPointF TMainForm::ModelPoint(QPointF pixel) const {
  TPageProjection* projection = Projection();
  // Without a projection these conversions return the zero point.
  if (projection == nullptr) return {};
  return {projection->GetModelX(pixel.x()), projection->GetModelY(pixel.y())};
}

QPointF TMainForm::PixelPoint(double x, double y) const {
  TPageProjection* projection = Projection();
  if (projection == nullptr) return {};
  const TFloatPoint p = projection->GetPagePoint(x, y);
  return {p.X, p.Y};
}

Tgis_PorostniSkupina* TMainForm::FindForestSimple(double x, double y) const {
  // Nothing is found while there is no model or selector, or while the selector is busy. Unlike
  // FindForest, neither stand_ nor the label changes.
  if (!lhc_ || !fmSelector_ || fmSelector_->GetBusy()) return nullptr;
  return dynamic_cast<Tgis_PorostniSkupina*>(fmSelector_->FindAt(x, y));
}

QString TMainForm::FindForestSimpleText(double x, double y) const {
  Tgis_PorostniSkupina* group = FindForestSimple(x, y);
  return group != nullptr ? StandGroupLabel(*group) : QStringLiteral("???");
}

Tgis_PorostniSkupina* TMainForm::FindForest(double x, double y, bool blink) {
  if (!lhc_ || !fmSelector_ || fmSelector_->GetBusy()) return nullptr;
  auto* group = dynamic_cast<Tgis_PorostniSkupina*>(fmSelector_->FindAt(x, y));
  if (group == nullptr) {
    // The book must never open the stand found before.
    stand_ = {};
    SetStandLabel(QStringLiteral("JPRL?"));
    return nullptr;
  }
  if (blink) BlinkArea(group->GetGeometry());
  stand_.S_LHC = QString::number(group->GetLHC());
  stand_.S_Oddeleni = QString::number(group->GetOddeleni());
  Tgis_Dilec* dil = group->Get_Dilec();
  Tgis_Porost* por = group->Get_Porost();
  // A group without a dilec or porost leaves that part of stand_ empty.
  stand_.S_Dilec = dil != nullptr ? dil->GetName() : QString();
  stand_.S_Porost = por != nullptr ? por->GetName() : QString();
  stand_.S_Skupina = group->GetName();
  SetStandLabel(StandGroupLabel(*group));
  return group;
}

Tgis_PorostniSkupina* TMainForm::FindForestOnScreen(QPointF point, bool blink) {
  const QPointF m = ModelPoint(point);
  return FindForest(m.x(), m.y(), blink);
}

QString TMainForm::BookDatabase() const {
  // The name is the project directory, then "LHC_", the LHC number, "_", the year text and
  // ".s3db".
  return dbPath_ + QStringLiteral("LHC_") + stand_.S_LHC + u'_' + sRok_ + QStringLiteral(".s3db");
}

void TMainForm::l_JPRLsClick() {
  SetTopBar_Visible(false);
  // Without a found stand there is nothing to open.
  if (stand_.S_LHC.isEmpty()) return;
  const QString database = BookDatabase();
  if (!QFileInfo(database).isFile()) {
    platform::userMessages().showMessage(QStringLiteral("DB údaje pro LHC ") + stand_.S_LHC +
                                         QStringLiteral(" a rok ") + sRok_ +
                                         QStringLiteral(" nejsou k dispozici."));
    return;
  }
  // The window reacts to changed() by opening the book. The request is set only when the database
  // file exists.
  bookRequest_ = {database, stand_, sRok_};
  Q_EMIT changed();
}

// ---- taps, pans and zooms ------------------------------------------------------------

void TMainForm::ImageTap(double x, double y) {
  SetTopBar_Visible(false);
  state_.Pani = 0;
  // A darkened picture from BlinkArea is replaced by the plain snapshot first.
  if (state_.AreaBlinked && mapCanvas_) {
    ShowBm(0, 0, Bm.width(), Bm.height());
    state_.AreaBlinked = false;
  }
  switch (state_.ActiveTool) {
    case 0:
    case 5:
    case 6:
      // Notes, lines and areas of the user layers are tried first once
      // they exist; a tap on none of them asks the forest model.
      if (state_.CHeckJPRL) FindForestOnScreen(QPointF(x, y), true);
      break;
    default:
      break;
  }
}

void TMainForm::ImageMouseDown(double x, double y) {
  state_.LastLocalX = x;
  state_.LastLocalY = y;
  state_.Moving = false;
  pressed_ = true;
}

void TMainForm::ImageMouseMove(double x, double y) {
  if (!pressed_) return;
  if (!state_.Moving) {
    // For example, a move of 5 pixels from the press point is still a tap, while 10 pixels starts
    // a pan.
    if (std::hypot(x - state_.LastLocalX, y - state_.LastLocalY) < kTapSlop) return;
    state_.Moving = true;
    // The pan begins at the press point, so the first offset includes the movement already made.
    FormGesture(kPanGesture, kGestureBegin, state_.LastLocalX, state_.LastLocalY, 0);
  }
  FormGesture(kPanGesture, 0, x, y, 0);
}

void TMainForm::ImageMouseUp(double x, double y) {
  if (!pressed_) return;
  pressed_ = false;
  if (state_.Moving) {
    // The release point is the pan's last position.
    FormGesture(kPanGesture, 0, x, y, 0);
    FormGesture(kPanGesture, kGestureEnd, x, y, 0);
    state_.Moving = false;
  } else {
    // A release without movement counts as a tap at the release point.
    ImageTap(x, y);
  }
}

void TMainForm::ImageMouseCancel() {
  if (!pressed_) return;
  pressed_ = false;
  // A cancelled pan ends at its last position. A cancelled press never becomes a tap.
  if (state_.Moving) {
    FormGesture(kPanGesture, kGestureEnd, state_.LastLocalX, state_.LastLocalY, 0);
    state_.Moving = false;
  }
}

void TMainForm::SetCenterKeeping(double mx, double my, double px, double py) {
  TPageProjection* projection = Projection();
  const QSize size = MapSize();
  // The centre is chosen so the model point stays under the given pixel. The y sign is reversed
  // because pixel y grows downward. For example, on an 800-pixel-wide canvas with a pixel x of 500
  // and MultX 2, the centre x is mx - 200.
  projection->ChangeProjection(mx - (px - size.width() / 2.0) * projection->MultX,
                               my + (py - size.height() / 2.0) * projection->MultY,
                               projection->GetScale());
}

void TMainForm::ImageMouseWheel(double x, double y, int delta) {
  TPageProjection* projection = Projection();
  if (projection == nullptr || state_.Reviewing) return;
  const QPointF m = ModelPoint(QPointF(x, y));
  // A delta below 1 multiplies the scale by 1.25, and any other by 0.8. Since 1.25 × 0.8 = 1, one
  // step each way returns to the starting scale.
  projection->SetScale(projection->GetScale() * (delta < 1 ? 1.25 : 0.8));
  SetCenterKeeping(m.x(), m.y(), x, y);
  Review(false);
  // Queued, so the scale text updates after the current event.
  QMetaObject::invokeMethod(this, &TMainForm::ShowScaleAndCoords, Qt::QueuedConnection);
}

void TMainForm::FormGesture(int id, int flags, double x, double y, double distance) {
  SetTopBar_Visible(false);
  // Gestures arriving during a redraw are dropped, not delayed.
  if (state_.Reviewing || Projection() == nullptr) return;
  if (id == kZoomGesture) {
    // When both bits are set, begin wins. Moves before a begin are ignored because Zoomed is still
    // false.
    if ((flags & kGestureBegin) != 0) {
      ZoomBegin(x, y, distance);
    } else if ((flags & kGestureEnd) != 0) {
      ZoomEnd();
    } else if (state_.Zoomed) {
      ZoomMove(x, y, distance);
    }
    return;
  }
  // Pans are ignored while ZoomSilence is set, which ZoomEnd does after every pinch.
  if (id != kPanGesture || state_.ZoomSilence) return;
  if ((flags & kGestureBegin) != 0) {
    PanBegin(x, y);
  } else if ((flags & kGestureEnd) != 0) {
    PanEnd(x, y);
  } else {
    PanMove(x, y);
  }
}

void TMainForm::ShowBm(double left, double top, double width, double height) {
  if (!mapCanvas_) return;
  mapCanvas_->clear(state_.FBColor);
  const platform::QImageBitmap bitmap(Bm);
  // The whole snapshot is stretched into the given rectangle on a cleared canvas.
  mapCanvas_->drawBitmap(
      bitmap, {0.0F, 0.0F, static_cast<float>(Bm.width()), static_cast<float>(Bm.height())},
      {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
       static_cast<float>(top + height)},
      1.0F);
  Q_EMIT mapChanged();
}

void TMainForm::ApplyPanOffset() {
  // With no pending offset the view is left alone. This makes a second call a no-op.
  if (state_.aX == 0 && state_.aY == 0) return;
  TPageProjection* projection = Projection();
  // Dragging right by aX pixels moves the centre left by aX × MultX. For example, 50 pixels at
  // MultX 2 moves it by 100 model units. Dragging down moves the centre up.
  projection->ChangeProjection(projection->GetCenterX() - state_.aX * projection->MultX,
                               projection->GetCenterY() + state_.aY * projection->MultY,
                               projection->GetScale());
  state_.RefX += state_.aX;
  state_.RefY += state_.aY;
  state_.aX = 0;
  state_.aY = 0;
  state_.LastX = 0;
  state_.LastY = 0;
}

void TMainForm::PanBegin(double x, double y) {
  // A pan cannot start during a pinch or while another pan is running.
  if (state_.Zoomed || state_.Pani != 0) return;
  state_.Pani = 1;
  state_.pani1 = 1;
  StopReviews();
  state_.LastX = x;
  state_.LastY = y;
  state_.LastLocalX = x;
  state_.LastLocalY = y;
  state_.aX = 0;
  state_.aY = 0;
  // Dragging an edited vertex or point decides here once editing exists.
  state_.PanStatus = 1;
}

void TMainForm::PanMove(double x, double y) {
  if (state_.Zoomed || state_.Pani == 0 || state_.PanStatus == 0) return;
  // An event at the same position as the last one draws nothing.
  if (x == state_.LastLocalX && y == state_.LastLocalY) return;
  if (state_.PanStatus == 1) {
    // The offset is measured from the pan's start, not from the previous move, so Bm is drawn
    // shifted by the whole drag.
    state_.aX = x - state_.LastX;
    state_.aY = y - state_.LastY;
    ShowBm(state_.aX, state_.aY, Bm.width(), Bm.height());
  }
  state_.LastLocalX = x;
  state_.LastLocalY = y;
}

void TMainForm::PanEnd(double, double) {
  // The end of a pan during a pinch closes the pinch instead.
  if (state_.Zoomed) {
    ZoomEnd();
    return;
  }
  if (state_.Pani == 0) return;
  state_.Pani = 0;
  state_.pani1 = 0;
  if (state_.PanStatus == 1) {
    // The offset becomes the new view before the redraw, so the map is drawn where it was dropped.
    ApplyPanOffset();
    Review(false);
    ShowScaleAndCoords();
  }
  state_.PanStatus = 1;
}

void TMainForm::ZoomBegin(double x, double y, double distance) {
  state_.Zoomed = true;
  state_.ZoomSilence = false;
  StopReviews();
  // Any pan offset is applied first, so the stored view matches the snapshot.
  ApplyPanOffset();
  TPageProjection* projection = Projection();
  const TDoubleRect view = projection->GetModelView();
  state_.X1 = view.MinX;
  state_.Y1 = view.MinY;
  state_.X2 = view.MaxX;
  state_.Y2 = view.MaxY;
  state_.Scale1 = projection->GetScale();
  // A distance of zero or less is stored as 1, so later divisions stay finite.
  state_.LastDist = distance > 0 ? distance : 1.0;
  zoomCentre_ = QPointF(x, y);
}

void TMainForm::ZoomMove(double x, double y, double distance) {
  // A distance of zero, a negative distance or NaN is ignored.
  if (!(distance > 0)) return;
  TPageProjection* projection = Projection();
  const QPointF m = ModelPoint(QPointF(x, y));
  // The scale shrinks as the fingers spread. For example, with Scale1 1000, a start distance of
  // 100 and a current distance of 200, the scale becomes 500.
  projection->SetScale(state_.Scale1 * state_.LastDist / distance);
  SetCenterKeeping(m.x(), m.y(), x, y);
  // The last full map, stretched where its view now lies.
  const QPointF topLeft = PixelPoint(state_.X1, state_.Y2);
  const QPointF bottomRight = PixelPoint(state_.X2, state_.Y1);
  ShowBm(topLeft.x(), topLeft.y(), bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y());
  mapCanvas_->beginScene();
  mapCanvas_->setStroke({2.0F, state_.FTAColor, platform::StrokeDash::Solid,
                         platform::StrokeJoin::Round, platform::StrokeCap::Round,
                         platform::StrokeKind::Solid});
  const int32_t fx = PixelOf(x);
  const int32_t fy = PixelOf(y);
  // A 20-pixel cross marks the pinch centre.
  mapCanvas_->drawLine({fx - 10, fy}, {fx + 10, fy}, 1.0F);
  mapCanvas_->drawLine({fx, fy - 10}, {fx, fy + 10}, 1.0F);
  mapCanvas_->endScene();
  zoomCentre_ = QPointF(x, y);
  QMetaObject::invokeMethod(this, &TMainForm::ShowScaleAndCoords, Qt::QueuedConnection);
}

void TMainForm::ZoomEnd() {
  if (!state_.Zoomed) return;
  state_.Zoomed = false;
  // The full redraw replaces the stretched snapshot.
  Review(false);
  ShowScaleAndCoords();
  state_.Pani = 0;
  state_.pani1 = 0;
  state_.LastX = 0;
  state_.LastY = 0;
  // Pans stay ignored until ZoomSilence is cleared again.
  state_.ZoomSilence = true;
  zoomTimer_.start();
}

void TMainForm::AnimatedZoom(double step, bool in) {
  TPageProjection* projection = Projection();
  // zoomAnimating_ blocks a second animation started from events processed inside the loop.
  if (projection == nullptr || zoomAnimating_ || state_.Reviewing) return;
  zoomAnimating_ = true;
  SetTopBar_Visible(false);
  const TDoubleRect view = projection->GetModelView();
  const double s = projection->GetScale();
  // Whole steps counted, not summed, so the last frame is the same on
  // every machine.
  const int steps = static_cast<int>(std::lround(0.5 / step));
  for (int i = 0; i < steps; ++i) {
    const double k = 1.0 + i * step;
    projection->SetScale(in ? s / k : s * k);
    const QPointF topLeft = PixelPoint(view.MinX, view.MaxY);
    const QPointF bottomRight = PixelPoint(view.MaxX, view.MinY);
    ShowBm(topLeft.x(), topLeft.y(), bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y());
    platform::processPendingEvents();
  }
  // The final scale is a factor of 1.5 whatever the step, so both buttons end one and a half times
  // in or out.
  projection->SetScale(in ? s / 1.5 : s * 1.5);
  zoomAnimating_ = false;
  Review(false);
  ShowScaleAndCoords();
}

void TMainForm::b_plusClick() {
  AnimatedZoom(0.1, true);
}

void TMainForm::b_MinusClick() {
  AnimatedZoom(0.05, false);
}

void TMainForm::b_HandClick() {
  SetTopBar_Visible(false);
  handColor_ = kActiveButtonColor;
  toolsColor_ = kIdleButtonColor;
  state_.ActiveTool = 0;
  Q_EMIT changed();
}

// ---- the find-stand panel ---------------------------------------------------------------

namespace {

QStringList MemberNames(Tgis_ForestUnit* unit) {
  QStringList names;
  // A unit without members gives an empty list.
  auto* items = dynamic_cast<Tgis_ItemsForestUnit*>(unit);
  if (items == nullptr) return names;
  for (TElement* e : items->Members()) {
    if (auto* member = dynamic_cast<Tgis_ForestUnit*>(e)) names << member->GetName();
  }
  return names;
}

}  // namespace

void TMainForm::b_FindLHCClick() {
  findPanelVisible_ = !findPanelVisible_;
  Q_EMIT changed();
}

void TMainForm::Button8Click() {
  findPanelVisible_ = false;
  Q_EMIT changed();
}

void TMainForm::ed_oddChange(int index) {
  if (!lhc_ || index < 0 || index >= oddList_.size()) return;
  bool ok = false;
  // A name that is not a number selects unit number 0.
  const int number = oddList_[index].trimmed().toInt(&ok);
  lhc_->SetOddeleni_Cislo(ok ? number : 0);
  // Each level's change refills the lists below it and selects their first entry, so the lists
  // always follow the model's current choice.
  dilList_ = MemberNames(lhc_->GetActualOddeleni());
  porList_.clear();
  pskList_.clear();
  if (!dilList_.isEmpty()) ed_DilChange(0);
  Q_EMIT changed();
}

void TMainForm::ed_DilChange(int index) {
  if (!lhc_ || index < 0 || index >= dilList_.size()) return;
  lhc_->SetDilec_Name(dilList_[index]);
  porList_ = MemberNames(lhc_->GetActualDilec());
  pskList_.clear();
  if (!porList_.isEmpty()) ed_porChange(0);
  Q_EMIT changed();
}

void TMainForm::ed_porChange(int index) {
  if (!lhc_ || index < 0 || index >= porList_.size()) return;
  lhc_->SetPorost_Name(porList_[index]);
  pskList_ = MemberNames(lhc_->GetActualPorost());
  if (!pskList_.isEmpty()) ed_PSKChange(0);
  Q_EMIT changed();
}

void TMainForm::ed_PSKChange(int index) {
  if (!lhc_ || index < 0 || index >= pskList_.size()) return;
  lhc_->SetSkupina_Name(pskList_[index]);
  // stand_ is taken from the model's current selection, so the book opens for the group picked in
  // the panel.
  stand_.S_LHC = QString::number(lhc_->GetLHC_Cislo());
  stand_.S_Oddeleni = QString::number(lhc_->GetOddeleni_Cislo());
  stand_.S_Dilec = lhc_->GetDilec_Name();
  stand_.S_Porost = lhc_->GetPorost_Name();
  stand_.S_Skupina = lhc_->GetSkupina_Name();
  Q_EMIT changed();
}

void TMainForm::ZoomToUnit(TRectEntity* unit) {
  TPageProjection* projection = Projection();
  if (unit == nullptr || projection == nullptr) return;
  projection->SetModelView(unit->GetDoubleRect());
  // After fitting, the scale is raised to at least 2000.
  if (projection->GetScale() < 2000) projection->SetScale(2000);
  Review(false);
  ShowScaleAndCoords();
}

void TMainForm::Button9Click() {
  if (lhc_) ZoomToUnit(lhc_->GetActualOddeleni());
}

void TMainForm::Button10Click() {
  if (lhc_) ZoomToUnit(lhc_->GetActualDilec());
}

void TMainForm::Button11Click() {
  if (lhc_) ZoomToUnit(lhc_->GetActualPorost());
}

void TMainForm::Button12Click() {
  Tgis_PorostniSkupina* group = lhc_ ? lhc_->GetActualSkupina() : nullptr;
  // Without a current stand group, only a message is shown.
  if (group == nullptr) {
    platform::userMessages().showMessage(QStringLiteral("PSK neni"));
    return;
  }
  ZoomToUnit(group);
}

}  // namespace velmo
