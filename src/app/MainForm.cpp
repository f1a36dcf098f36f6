/*
 * Acts as the controller behind the main window: it owns the settings file, the list of known
 * projects, the file chooser, the progress reports, the timers, and the state the view binds to.
 * The constructor opens service.cfg and the project list and wires the list form's actions.
 * FormCreate then runs the start-up steps in a fixed order, each guarded by Step, and FormShow
 * starts a one-shot timer that shows the project list a second later. Progress reports from the
 * main tool are kept by id in proc_ and drive the progress bar. Application events, the back key
 * and the drawer menu change state and announce it through changed.
 */
#include "app/MainForm.h"

#include "app/ProjectPath.h"

#include "framework/World.h"
#include "geometry/Device.h"
#include "geometry/Palette.h"
#include "mapservices/TileCache.h"
#include "mapservices/TileLayerInterpret.h"
#include "models/ForestModel.h"
#include "models/ForestSelector.h"
#include "persistence/ModelFile.h"
#include "platform/QPainterCanvas.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "topology/TopolKinds.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace velmo {

namespace {

const QString kStatus = QStringLiteral("STATUS");
const QString kView = QStringLiteral("VIEW");
const QString kVersion = QStringLiteral("Kapradka 2.0.9");

QString JoinPath(const QString& directory, const QString& name) {
  // The result uses native separators, e.g. ("/data", "map") → "/data/map" on Unix.
  return QDir::toNativeSeparators(QDir(directory).filePath(name));
}

// An ARGB colour stored as an integer: signed (as older tools wrote it) or
// unsigned decimal, or hexadecimal after "$" or "0x".
uint32_t ReadColor(const TRealIniFile& ini, const QString& section, const QString& key,
                   uint32_t defaultValue) {
  const QString text = ini.ReadString(section, key, QString()).trimmed();
  bool ok = false;
  qlonglong value = 0;
  if (text.startsWith(u'$')) {
    value = text.mid(1).toLongLong(&ok, 16);
  } else if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
    value = text.mid(2).toLongLong(&ok, 16);
  } else {
    value = text.toLongLong(&ok, 10);
  }
  // The accepted range is INT32_MIN..UINT32_MAX, so both signed and unsigned writings pass:
  // "-16777216" converts modulo 2^32 to 0xFF000000, the same value as "4294901760"-style unsigned
  // text of that colour. Empty or non-numeric text fails to parse, and the default is returned.
  if (!ok || value < INT32_MIN || value > qlonglong{UINT32_MAX}) return defaultValue;
  return static_cast<uint32_t>(value);
}

QString SystemDirectory(const platform::Directories& d) {
  // Resolves to publicDir/map/system, the directory of the system models and params.prx.
  return JoinPath(JoinPath(d.publicDir, QStringLiteral("map")), QStringLiteral("system"));
}

}  // namespace

TMainForm::TMainForm(TMainFormOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  // The device settings come first: everything after them may read them.
  QDir().mkpath(options_.directories.publicDir);
  iniFileS_ = std::make_unique<TRealIniFile>(
      JoinPath(options_.directories.publicDir, QStringLiteral("service.cfg")));
  if (!iniFileS_->LoadError().isEmpty()) {
    qWarning().noquote() << "service.cfg:" << iniFileS_->LoadError();
  }
  lhcsPath_ = JoinPath(options_.directories.homeDir, QStringLiteral("LHCS.vlm"));
  lhcs_ = std::make_unique<TProjectList>(lhcsPath_);
  fileDialog_ = std::make_unique<TxFileDialog>(options_.directories.publicDir);
  // Each list-form action routes to a method of this window: opening a file, adding, deleting,
  // browsing, and the file-open dialog.
  lhcListForm_.SetActions({
      [this](const QString& path) { OnSelectFile(path); },
      [this](const QString& path) { AddProject(path); },
      [this](TElement* entry) { DeleteProject(entry); },
      [this] { BrowseForProject(); },
      [this] { OpenProjectFileDialog(); },
  });
  SetupTimers();
}

TMainForm::~TMainForm() {
  // The timer is stopped first so Timer1Timer cannot run during teardown. Loader threads are
  // disconnected from this window before the wait, so their signals do not reach a half-destroyed
  // object.
  timer1_.stop();
  // A forest model still loading is waited for: its worker writes into a
  // result this window holds.
  for (Loader& loader : loaders_) {
    loader.thread->disconnect(this);
    loader.thread->wait();
  }
  loaders_.clear();
  tileInterpret_.reset();
  fmSelector_.reset();
  lhc_.reset();
  // The main tool frees the world and the device with itself; the device
  // draws on the map canvas, which therefore goes after it.
  if (mainTool_ != nullptr) DestroyElement(mainTool_);
  mainTool_ = nullptr;
  device_ = nullptr;
  zn_.reset();
  psymb_.reset();
  proc_.reset();
}

void TMainForm::SetupTimers() {
  // timer1_ fires once, a second after FormShow. The lock and zoom timers repeat and are stopped
  // by their own handlers. The fix and GPS timers only get intervals here and have no handler
  // connected.
  timer1_.setInterval(1000);
  timer1_.setSingleShot(true);
  connect(&timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  lockTimer_.setInterval(2000);
  connect(&lockTimer_, &QTimer::timeout, this, &TMainForm::LockTimerTimer);
  zoomTimer_.setInterval(500);
  connect(&zoomTimer_, &QTimer::timeout, this, &TMainForm::ZoomTimerTimer);
  fixTimer_.setInterval(1000);
  gpsTimer_.setInterval(1000);
  // The averaging timer runs only while a position is averaged: idle, it
  // would wake the tablet ten times a second for nothing.
  gpsaTimer_.setInterval(100);
}

void TMainForm::LockTimerTimer() {
  // Stopping here turns the repeating timer into a single delayed hide of the lock message.
  lockTimer_.stop();
  if (lockMessageVisible_) {
    lockMessageVisible_ = false;
    Q_EMIT changed();
  }
}

void TMainForm::ZoomTimerTimer() {
  // Clears ZoomSilence half a second after the timer started.
  zoomTimer_.stop();
  state_.ZoomSilence = false;
}

// ---- start-up ----------------------------------------------------------------

void TMainForm::Step(const char* what, const std::function<void()>& step) {
  // A failing step is reported and the next one runs: the window comes up
  // with whatever could be set up.
  try {
    // Both standard and other exceptions are caught; a step that throws part-way keeps whatever it
    // had already set up.
    step();
  } catch (const std::exception& e) {
    qWarning().noquote() << "start-up step" << what << "failed:" << e.what();
    platform::userMessages().showError(QStringLiteral("Bum"));
  } catch (...) {
    qWarning().noquote() << "start-up step" << what << "failed";
    platform::userMessages().showError(QStringLiteral("Bum"));
  }
}

void TMainForm::FormCreate() {
  // 1. The program connects the platform's application events to
  //    HandleAppEvent.
  // 2. The window's state.
  state_ = TMainFormState{};
  lockTimer_.start();
  zoomTimer_.start();
  // 3. Colours and the map's bitmaps.
  Step("bitmaps", [this] {
    state_.FBColor = ReadColor(*iniFileS_, kView, QStringLiteral("bcolor"), 0xFF000000u);
    state_.FTAColor = ReadColor(*iniFileS_, kView, QStringLiteral("tacolor"), 0xFFFFFFFFu);
    // Without a valid configured size, the canvas and the bitmap fall back to 1280 × 800.
    const QSize size = options_.mapSize.isValid() ? options_.mapSize : QSize(1280, 800);
    mapCanvas_ = std::make_unique<platform::QPainterCanvas>(size.width(), size.height());
    mapCanvas_->clear(state_.FBColor);
    Bm = QImage(size, QImage::Format_ARGB32_Premultiplied);
    Bm.fill(QColor::fromRgba(state_.FBColor));
  });
  // 4. The drawing device and its projection; 5. the main tool, which
  // creates the world and keeps the device.
  Step("device and main tool", [this] {
    auto device = Create<TCanvasDevice>();
    // Uses the canvas from the bitmap step; if that step threw before creating the canvas, the
    // pointer passed here is null.
    device->SetCanvas(mapCanvas_.get());
    // Released into a raw pointer and freed by DestroyElement in the destructor.
    mainTool_ = Create<TMainTool>().release();
    mainTool_->SetOn_Progress_Event([this](int32_t id, int32_t event, const QString& name,
                                           const QString& text, int32_t minimum, int32_t maximum,
                                           int32_t progress) {
      OnProgress(id, event, name, text, minimum, maximum, progress);
    });
    mainTool_->FOnShowUnitList = [this] { ShowLHCList(); };
    mainTool_->FOnReView = [this](TVelmoMessage&) { Review(false); };
    // The device is released only after the main tool exists to take it through AddElement.
    device_ = device.release();
    mainTool_->AddElement(device_);
  });
  // 6. The list of known projects.
  Step("project list", [this] { LHC_Load(); });
  // 7. The screen: no top bar at first.
  topBarVisible_ = false;
  // 8. The user.
  Step("user", [this] { SetUser(QString::fromLatin1(kUserId)); });
  // 9. System models, colours, parameters, volume tables.
  Step("system models", [this] { ZnPSYMB_Load(); });
  Step("colours", [this] { Colors_Prepare(); });
  Step("parameters", [this] { LoadParams(); });
  Step("volume tables", [this] {
    const QString documents = options_.directories.documentsDir;
    // An injected loader replaces the built-in reading of the volume tables entirely.
    if (options_.loadVolumeTables) {
      options_.loadVolumeTables(documents);
      return;
    }
    // Missing tables mean volume 0 in the management book, not a failed
    // start: the problems are for the maintainer.
    for (const QString& problem : volumeTables_.nactiTabulky(documents)) {
      qWarning().noquote() << "volume tables:" << problem;
    }
  });
  // 10. Let the view catch up. Start-up texts are not left standing.
  if (!proc_ || proc_->ElementsCount() == 0) progressVisible_ = false;
  Q_EMIT changed();
  platform::processPendingEvents();
}

void TMainForm::FormShow() {
  timer1_.start();
  // GPS stays off unless service.cfg says otherwise.
  state_.GpsAllowed = iniFileS_->ReadBool(kStatus, QStringLiteral("GpsAllowed"), false);
}

void TMainForm::FormActivate() {
  state_.Status = 0;
}

void TMainForm::Timer1Timer() {
  timer1_.stop();
  // "Term" is written false once the window has been up for a second; WillTerminate writes it
  // true.
  WriteStatus(
      [](TRealIniFile& ini) { return ini.WriteBool(kStatus, QStringLiteral("Term"), false); });
  ShowLHCList();
  startupComplete_ = true;
  Q_EMIT changed();
}

// ---- settings ----------------------------------------------------------------

bool TMainForm::WriteStatus(const std::function<bool(TRealIniFile&)>& write) {
  // The short-circuit skips UpdateFile when the write itself fails, and either failure is logged.
  const bool written = write(*iniFileS_) && iniFileS_->UpdateFile();
  if (!written) qWarning().noquote() << "could not write" << iniFileS_->FileName();
  return written;
}

void TMainForm::LoadParams() {
  // cbActive_ is false while the switches are set, so SetGpsSwitch ignores changes during loading.
  // The margin is on exactly when params.prx exists in the system directory.
  cbActive_ = false;
  topBarMargin_ =
      QFileInfo::exists(JoinPath(SystemDirectory(Directories()), QStringLiteral("params.prx")));
  viewMarginSwitch_ = topBarMargin_;
  cbActive_ = true;
  Q_EMIT changed();
}

TPageProjection* TMainForm::Projection() const {
  return device_ != nullptr ? device_->GetProjection() : nullptr;
}

const QImage& TMainForm::MapImage() {
  // A static empty image is returned when there is no canvas, so callers always get a valid
  // reference.
  static const QImage kNone;
  return mapCanvas_ ? mapCanvas_->image() : kNone;
}

void TMainForm::Projection_Save() {
  TPageProjection* projection = Projection();
  if (projection == nullptr) return;
  WriteStatus([projection](TRealIniFile& ini) {
    return ini.WriteDouble(kStatus, QStringLiteral("CenterX"), projection->GetCenterX()) &&
           ini.WriteDouble(kStatus, QStringLiteral("CenterY"), projection->GetCenterY()) &&
           ini.WriteDouble(kStatus, QStringLiteral("Scale"), projection->GetScale());
  });
}

void TMainForm::Projection_Load() {
  TPageProjection* projection = Projection();
  if (projection == nullptr) return;
  const double x = iniFileS_->ReadDouble(kStatus, QStringLiteral("CenterX"), 0);
  const double y = iniFileS_->ReadDouble(kStatus, QStringLiteral("CenterY"), 0);
  const double scale = iniFileS_->ReadDouble(kStatus, QStringLiteral("Scale"), 0);
  // A scale of 0 is the read default, meaning no view was stored, and the current projection is
  // kept.
  if (scale == 0) return;
  projection->ChangeProjection(x, y, scale, device_->GetPage());
}

QString TMainForm::GetUser() const {
  return World() != nullptr ? World()->GetUID() : QString();
}

void TMainForm::SetUser(const QString& user) {
  if (World() != nullptr) World()->SetUID(user);
}

// ---- progress ------------------------------------------------------------------

void TMainForm::SetProgressText(const QString& text, bool visible) {
  progressText_ = text;
  progressHistory_.push_back(text);
  progressVisible_ = visible;
  Q_EMIT changed();
}

void TMainForm::SetBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  Q_EMIT changed();
}

void TMainForm::OnProgress(int32_t id, int32_t event, const QString& name, const QString& text,
                           int32_t minimum, int32_t maximum, int32_t progress) {
  // Reports live in proc_ under their decimal id. Event 10 starts a report, 11 sets its progress,
  // 12 changes its maximum, 13 ends it, and any other event sets its text. Example: id 7 starting
  // with range 0..100 creates element "7"; event 11 with progress 40 shows 40; event 13 frees it.
  if (!proc_) proc_ = Create<TOwnerEntity>(QStringLiteral("Processes"));
  const QString key = QString::number(id);
  auto* report = dynamic_cast<TProgressElem*>(proc_->FindElementName(key));
  // A report that never started is not shown (a sender that skipped its
  // start, or one that ended already).
  if (report == nullptr && event != 10) return;
  const auto activate = [&] {
    // Switches the bar to this report's range when another report was shown last.
    if (activeProgress_ == id) return;
    activeProgress_ = id;
    progressMin_ = report->FMin;
    progressMax_ = report->FMax;
  };
  switch (event) {
    case 10: {
      // A repeated start for a known id reuses its report and resets its range and progress.
      if (report == nullptr) {
        report = Create<TProgressElem>().release();
        report->SetName(key);
        proc_->AddElement(report);
      }
      report->F_ID = id;
      report->F_Name = name;
      report->FMin = minimum;
      report->FMax = maximum;
      report->FProgress = minimum;
      activeProgress_ = id;
      progressMin_ = minimum;
      progressMax_ = maximum;
      progressValue_ = minimum;
      progressText_ = name;
      progressHistory_.push_back(name);
      break;
    }
    case 11:
      report->FProgress = progress;
      activate();
      progressValue_ = progress;
      break;
    case 12:
      report->FMax = maximum;
      activate();
      progressMax_ = maximum;
      break;
    case 13:
      // Removing the report lets CheckProgress hide the bar once the last report is gone.
      proc_->FreeElement(report);
      activeProgress_ = 0;
      progressValue_ = 0;
      break;
    default:
      report->FText = text;
      // A report that is not active keeps its text without showing it.
      if (activeProgress_ == id) {
        progressText_ = text;
        progressHistory_.push_back(text);
      }
      break;
  }
  CheckProgress();
}

void TMainForm::CheckProgress() {
  progressVisible_ = proc_ && proc_->ElementsCount() > 0;
  Q_EMIT changed();
  // Pending events are processed so the bar repaints even while the caller runs synchronous work.
  if (progressVisible_) platform::processPendingEvents();
}

// ---- the list of known projects -------------------------------------------------

void TMainForm::LHC_Load() {
  // The busy indicator and text appear only when there is a file to read.
  if (QFileInfo::exists(lhcsPath_)) {
    SetBusy(true);
    SetProgressText(QStringLiteral("Čtení LHC z ") + lhcsPath_, true);
    platform::processPendingEvents();
  }
  const TProjectList::LoadResult result = lhcs_->Load();
  SetBusy(false);
  // A damaged list is reported, naming the backup copy when one exists, and the shown list is
  // still refreshed.
  if (result.status == TProjectList::LoadStatus::Damaged) {
    QString text =
        QStringLiteral("Seznam LHC nelze přečíst (%1): %2.").arg(lhcsPath_, result.error);
    if (!result.backup.isEmpty()) {
      text += QStringLiteral(" Původní soubor je uložen jako %1.").arg(result.backup);
    }
    platform::userMessages().showError(text);
  }
  LHC_UpdateList();
}

bool TMainForm::LHC_Save() {
  SetBusy(true);
  SetProgressText(QStringLiteral("uložení LHC do ") + lhcsPath_, false);
  QString error;
  bool saved = QDir().mkpath(QFileInfo(lhcsPath_).absolutePath());
  if (!saved) error = QStringLiteral("cannot create the directory");
  // Save is skipped when the directory could not be created, and the error text then names that
  // step.
  saved = saved && lhcs_->Save(&error);
  SetBusy(false);
  if (!saved) {
    platform::userMessages().showError(
        QStringLiteral("Seznam LHC se nepodařilo uložit do %1: %2").arg(lhcsPath_, error));
  }
  return saved;
}

void TMainForm::LHC_UpdateList() {
  lhcListForm_.Fill(lhcs_->Entries());
}

void TMainForm::AddProject(const QString& fileName) {
  ShowLHCList();
  const TProjectList::AddResult result = lhcs_->Add(fileName);
  if (result.status == TProjectList::AddStatus::Duplicate) {
    platform::userMessages().showMessage(QStringLiteral("LHC už bylo přidáno ...."));
    return;
  }
  // The working directory is publicDir/map/project/<completeBaseName>, so "/a/Les.vpx" and
  // "/b/Les.vpx" both map to …/project/Les.
  if (!result.sameName.isEmpty()) {
    // Both projects would read and write the same working directory.
    const QString name = QFileInfo(fileName).completeBaseName();
    const QString root = JoinPath(JoinPath(JoinPath(Directories().publicDir, QStringLiteral("map")),
                                           QStringLiteral("project")),
                                  name);
    platform::userMessages().showMessage(
        QStringLiteral("Projekt se jménem „%1“ už v seznamu je (%2). Oba projekty budou sdílet "
                       "pracovní složku %3, jejich vrstvy a nastavení se mohou navzájem přepsat.")
            .arg(name, result.sameName.join(QStringLiteral(", ")), root));
  }
  LHC_UpdateList();
  LHC_Save();
}

bool TMainForm::RegisterProject(const QString& fileName, QString* error) {
  if (!QFileInfo(fileName).isFile()) {
    if (error != nullptr) *error = QStringLiteral("%1: no such file").arg(fileName);
    return false;
  }
  // Unlike AddProject, this shows no messages. A duplicate counts as success and is not saved
  // again.
  if (lhcs_->Add(fileName).status == TProjectList::AddStatus::Duplicate) return true;
  LHC_UpdateList();
  QDir().mkpath(QFileInfo(lhcsPath_).absolutePath());
  QString why;
  if (!lhcs_->Save(&why)) {
    if (error != nullptr) *error = QStringLiteral("%1: %2").arg(lhcsPath_, why);
    return false;
  }
  return true;
}

void TMainForm::DeleteProject(TElement* entry) {
  // Saving and refreshing happen only when an entry was really removed.
  if (!lhcs_->Remove(entry)) return;
  LHC_Save();
  LHC_UpdateList();
}

void TMainForm::ShowLHCList() {
  lhcListForm_.Show();
}

void TMainForm::OnSelectFile(const QString& fileName) {
  LoadProject(fileName, false);
}

void TMainForm::BrowseForProject() {
  // The chosen file becomes a project: only project files are offered.
  fileDialog_->SetFilter(QStringLiteral(".vpx"));
  fileDialog_->SetDirsOnly(false);
  fileDialog_->SetOnSelect([this](const QString& path) { AddProject(path); });
  // The cancel handler is cleared so a handler left by OpenProjectFileDialog does not run here.
  fileDialog_->SetOnCancel(nullptr);
  fileDialog_->SetCaption(TKapradka_LHCList_Form::FileFilter());
  fileDialog_->SetDirectory(Directories().documentsDir);
  fileDialog_->SetFileName(QStringLiteral("Klid jenom test"));
  fileDialog_->Show();
}

void TMainForm::OpenProjectFileDialog() {
  // The application's own chooser is the file-open dialog: touch-sized,
  // in Czech and the same on every platform.
  fileDialog_->SetFilter(TKapradka_LHCList_Form::FileFilterExtension());
  fileDialog_->SetDirsOnly(false);
  fileDialog_->SetOnSelect([this](const QString& path) { lhcListForm_.FileDialogAccepted(path); });
  fileDialog_->SetOnCancel([this] { lhcListForm_.FileDialogRejected(); });
  fileDialog_->SetCaption(TKapradka_LHCList_Form::FileFilter());
  fileDialog_->SetDirectory(Directories().documentsDir);
  fileDialog_->Show();
}

// ---- system models and colours -----------------------------------------------------

void TMainForm::ZnPSYMB_Load() {
  // PSYMB.vlm is read first. When it is missing its root is not an owner entity, the method logs
  // it and returns before Zn.vlm is read.
  const QString system = SystemDirectory(Directories());
  const QString psymbPath = JoinPath(system, QStringLiteral("PSYMB.vlm"));
  if (QFileInfo::exists(psymbPath)) {
    SetProgressText(QStringLiteral("Čtení PSYMB z ") + psymbPath, true);
    ModelLoadResult loaded = LoadModelFile(psymbPath);
    auto* symbols = loaded.ok() ? dynamic_cast<TOwnerEntity*>(loaded.root.get()) : nullptr;
    if (symbols == nullptr) {
      qWarning().noquote() << psymbPath << "holds no point symbols:"
                           << (loaded.ok() ? loaded.root->className() : describeLoadError(loaded));
      loaded.reset();
      return;
    }
    // The model file's ownership of the root moves into psymb_.
    psymb_.reset(dynamic_cast<TOwnerEntity*>(loaded.root.release()));
  }
  const QString znPath = JoinPath(system, QStringLiteral("Zn.vlm"));
  if (QFileInfo::exists(znPath)) {
    SetProgressText(QStringLiteral("Čtení Zn z ") + znPath, true);
    QString error;
    zn_ = LoadTopolDruhy(znPath, &error);
    if (!zn_) {
      qWarning().noquote() << znPath << "holds no kind catalogue:" << error;
      return;
    }
  }
  // Without a kind catalogue the earlier symbolKinds_ list is left untouched.
  if (!zn_) return;
  // The point kinds offered by the point-editing panel; the first one is
  // the actual kind.
  symbolKinds_.clear();
  if (TTopolDruhCollection* points = zn_->FindCollection(QStringLiteral("B"))) {
    for (TElement* child : points->Elements()) {
      auto* kind = dynamic_cast<TTopolDruh*>(child);
      if (kind == nullptr) continue;
      // Only the first valid kind becomes the actual kind; the others are just listed.
      if (symbolKinds_.isEmpty()) points->SetActualDruh(kind);
      symbolKinds_.push_back(kind->GetName());
    }
  }
  Q_EMIT changed();
}

void TMainForm::Colors_Prepare() {
  colorList_.clear();
  // Each palette entry becomes a row with its index as text and its ARGB value as colour.
  for (int i = 0; i < kSystemPaletteSize; ++i) {
    QVariantMap item;
    item[QStringLiteral("text")] = QString::number(i);
    item[QStringLiteral("color")] = QColor::fromRgba(SystemPaletteValue(i));
    colorList_.push_back(item);
  }
  state_.Barva = 13;
  Q_EMIT changed();
}

void TMainForm::ColorItemTap(const QString& text) {
  bool ok = false;
  const int number = text.toInt(&ok);
  // Text that is not a number resets the colour to 13, the same value Colors_Prepare starts with.
  state_.Barva = ok ? number : 13;
  Q_EMIT changed();
}

// ---- application events and keys --------------------------------------------------

bool TMainForm::HandleAppEvent(AppEvent event) {
  switch (event) {
    case AppEvent::BecameActive:
      // Review runs only when the application returns from the background, not on its first
      // activation.
      if (state_.Application_Background) {
        state_.Application_Background = false;
        Review(false);
      }
      break;
    case AppEvent::EnteredBackground:
      state_.Application_Background = true;
      // The platform may end a program in the background without telling
      // it: store now what the next start needs. A view stored without a
      // project would replace the last project's view with an empty one.
      if (ProjectOpen()) Projection_Save();
      iniFileS_->UpdateFile();
      if (iniFile_) iniFile_->UpdateFile();
      break;
    case AppEvent::WillTerminate:
      WriteStatus(
          [](TRealIniFile& ini) { return ini.WriteBool(kStatus, QStringLiteral("Term"), true); });
      if (iniFile_) iniFile_->UpdateFile();
      break;
    default:
      break;
  }
  // Every event is reported as handled.
  return true;
}

bool TMainForm::KeyReleased(int key) {
  if (key != Qt::Key_Back) return false;
  // The back key closes what lies on top; it never ends the application.
  if (superdialog_.IsVisible()) {
    superdialog_.CoverClick();
  } else if (fileDialog_->IsVisible()) {
    fileDialog_->b_CLoseClick();
  } else if (infoVisible_) {
    CloseInfo();
  } else if (drawerOpen_) {
    CloseDrawer();
  } else if (lhcListForm_.IsVisible() && ProjectOpen()) {
    lhcListForm_.Hide();
  }
  return true;
}

void TMainForm::KeyboardShown() {
  if (superdialog_.IsVisible()) superdialog_.KeyboardShown();
}

void TMainForm::KeyboardHidden() {
  superdialog_.KeyboardHidden();
}

// ---- top bar, side panel and menu ------------------------------------------------------

void TMainForm::SetTopBar_Visible(bool visible) {
  if (topBarVisible_ == visible) return;
  topBarVisible_ = visible;
  Q_EMIT changed();
}

void TMainForm::LogoClick() {
  SetTopBar_Visible(!topBarVisible_);
}

void TMainForm::MenuSymbolClick() {
  SetTopBar_Visible(false);
  SetSidePage(kMenuPage);
  drawerOpen_ = true;
  Q_EMIT changed();
}

void TMainForm::ToolsButtonClick() {
  SetTopBar_Visible(false);
  SetSidePage(kToolsPage);
  drawerOpen_ = true;
  toolsColor_ = kActiveButtonColor;
  handColor_ = kIdleButtonColor;
  Q_EMIT changed();
}

QVariantList TMainForm::MenuItems() const {
  // Display lock and display settings come with their own screens.
  struct Item {
    const char16_t* text;
    bool visible;
    bool enabled;
  };
  // The positions match MainMenuItemClick: 0 tools, 1 view (hidden), 2 layers, 3 options, 5 closes
  // the drawer, and 4 does nothing.
  static constexpr Item kItems[] = {
      {u"  Nástroje", true, true},
      {u"Zobrazení", false, true},
      {u"  Vrstvy", true, true},
      {u"  Nastavení", true, true},
      {u"  Zamknout displej", true, false},
      {u"  Zobrazení", true, false},
  };
  QVariantList items;
  for (const Item& item : kItems) {
    QVariantMap m;
    m[QStringLiteral("text")] = QString::fromUtf16(item.text);
    m[QStringLiteral("visible")] = item.visible;
    m[QStringLiteral("enabled")] = item.enabled;
    items.push_back(m);
  }
  return items;
}

void TMainForm::MainMenuItemClick(int index) {
  switch (index) {
    case 0:
      SetSidePage(kToolsPage);
      break;
    case 1:
      SetSidePage(kViewPage);
      break;
    case 2:
      SetSidePage(kLayersPage);
      break;
    case 3:
      SetSidePage(kOptionsPage);
      break;
    case 5:
      CloseDrawer();
      break;
    default:
      break;
  }
}

void TMainForm::ShowMainMenu() {
  SetSidePage(kMenuPage);
}

void TMainForm::SetSidePage(int page) {
  // Pages outside kMenuPage..kOptionsPage are ignored.
  if (page < kMenuPage || page > kOptionsPage) return;
  if (page == kViewPage) {
    cbActive_ = false;
    // Opening the view page first sets its top-bar switch to match the top bar's current state.
    viewTopBarSwitch_ = topBarVisible_;
    cbActive_ = true;
  }
  sidePage_ = page;
  Q_EMIT changed();
}

void TMainForm::CloseDrawer() {
  if (!drawerOpen_) return;
  DrawerClosed();
}

void TMainForm::DrawerClosed() {
  drawerOpen_ = false;
  const int tool = state_.ActiveTool;
  // Tools 0, 5 and 6 move the highlight from the tools button to the hand button.
  if (tool == 0 || tool == 5 || tool == 6) {
    handColor_ = kActiveButtonColor;
    toolsColor_ = kIdleButtonColor;
  }
  Q_EMIT changed();
}

void TMainForm::SetViewTopBarSwitch(bool on) {
  viewTopBarSwitch_ = on;
  // While cbActive_ is false only the switch is stored; the top bar itself does not change.
  if (cbActive_) SetTopBar_Visible(on);
  Q_EMIT changed();
}

void TMainForm::SetViewMarginSwitch(bool on) {
  viewMarginSwitch_ = on;
  topBarMargin_ = on;
  Q_EMIT changed();
}

void TMainForm::SetGpsSwitch(bool on) {
  if (!cbActive_) return;
  // The switch turns on only when GPS is available.
  gpsSwitch_ = on && GpsAvailable();
  Q_EMIT changed();
}

void TMainForm::SetTrackInterval(int seconds) {
  // The interval is clamped to 1..3600 s, so 0 gives 1 and 7200 gives 3600.
  trackInterval_ = std::clamp(seconds, 1, 3600);
  Q_EMIT changed();
}

void TMainForm::SetAveragingTime(int seconds) {
  averagingTime_ = std::clamp(seconds, 1, 3600);
  Q_EMIT changed();
}

void TMainForm::SetCheckNotes(bool on) {
  state_.CheckNotes = on;
  Q_EMIT changed();
}

void TMainForm::SetCheckLines(bool on) {
  state_.CheckLines = on;
  Q_EMIT changed();
}

void TMainForm::SetCheckAreas(bool on) {
  // The switch reads "Plochy: viditelné plochy": it does what it says.
  checkAreasSwitch_ = on;
  state_.CheckAreas = on;
  Q_EMIT changed();
}

void TMainForm::SetCheckJPRL(bool on) {
  state_.CHeckJPRL = on;
  Q_EMIT changed();
}

// ---- information screen --------------------------------------------------------------

void TMainForm::b_infoClick() {
  versionText_ = kVersion + u' ' + platform::platformLabel();
  infoVisible_ = true;
  Q_EMIT changed();
}

void TMainForm::CloseInfo() {
  if (!infoVisible_) return;
  infoVisible_ = false;
  Q_EMIT changed();
}

QUrl TMainForm::MakerUrl() {
  return QUrl(QStringLiteral("https://velmo.example.org/"));
}

QUrl TMainForm::PrivacyUrl() {
  return QUrl(QStringLiteral("https://velmo.example.org/soukromi"));
}

void TMainForm::OpenInfoLink(int which) {
  // Any value other than 0 opens the privacy page.
  const QUrl url = which == 0 ? MakerUrl() : PrivacyUrl();
  if (!platform::openExternalUrl(url)) {
    platform::userMessages().showError(
        QStringLiteral("Odkaz %1 nelze otevřít.").arg(url.toString()));
  }
}

}  // namespace velmo
