#pragma once
// The main window of the field application, without its screen: start-up
// and shutdown, the device settings ("service.cfg"), the list of known
// projects, the system models, the side panel and top bar, application
// events and the screens it owns (project list, file chooser, text dialog,
// information screen). The QML view only shows these properties and calls
// these slots; every behaviour is here, so it runs and is tested without a
// user interface.

#include "app/FileChooser.h"
#include "app/MainTool.h"
#include "app/MapList.h"
#include "app/ProjectList.h"
#include "app/Superdialog.h"

#include "framework/Element.h"
#include "framework/RealIniFile.h"
#include "platform/Directories.h"
#include "records/VolumeTables.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace platform {
class Bitmap;
class QPainterCanvas;
}  // namespace platform

namespace velmo {

class TCanvasDevice;
class TForestModelSelector;
class TGeometry;
class TGis_VelmoTilesLayerInterpret;
class TPageProjection;
class TRectEntity;
class TTopolDruhy;
class Tgis_ForestModel;
class Tgis_PorostniSkupina;
class TileCache;
struct ForestModelLoadResult;

// What the program hands the main window when it creates it.
struct TMainFormOptions {
  platform::Directories directories;
  // The size of the map image until the view reports its own.
  QSize mapSize{1280, 800};
  // Replaces the loading of the volume tables from the documents directory
  // at start-up (tests); unset, the tables are read from there.
  std::function<void(const QString& documentsDir)> loadVolumeTables;
};

// The main window's state that later parts of the window work on, with the
// values it has once the window is created.
struct TMainFormState {
  bool Application_Background = false;
  bool Zoomed = false;
  bool ZoomSilence = false;
  int InfoY = 0;
  int Pani = 0;
  int pani1 = 0;
  bool GPSA_Measuring = false;
  // Outlines of the edited object, vertex marks and handles, fallback colour
  // of layers whose colour is not opaque.
  std::array<uint32_t, 3> EditColors{0xFFFF0000u, 0xFFFF1493u, 0xFFFF1493u};
  bool DataOnBackGround = true;
  // 0 idle, 1 a new note is being created, 2 the line-naming dialog is open.
  int Status = 0;
  bool ImDrawing = false;
  bool Reviewing = false;
  bool CHeckJPRL = true;
  bool CheckNotes = true;
  bool CheckLines = true;
  bool CheckAreas = true;
  QStringList Tiles;  // kept sorted
  int ActualMap = 0;
  int ActualTileMatrix = 0;
  bool MapChangeActive = false;
  bool SuperLayerChangeActive = false;
  bool Moving = false;
  bool BmInMove = false;
  bool BmMoving = true;
  bool Fix = false;
  bool GPSFixed = false;
  bool AreaBlinked = false;
  uint32_t FBColor = 0xFF000000u;
  uint32_t FTAColor = 0xFFFFFFFFu;
  bool MLineCLosed = false;
  bool MLineQuickArea = false;
  double RefX = 0;
  double RefY = 0;
  double LastX = 0;
  double LastY = 0;
  int ActiveTool = 0;
  int ComingActiveTool = -1;
  int WaitingActiveTool = -1;
  std::array<int, 20> Reviews{};
  bool GpsAllowed = false;
  bool GPSTrack = false;
  int Barva = 13;
  // ---- the map: pan and zoom ----
  double aX = 0;  // pan offset not yet applied, pixels
  double aY = 0;
  double LastLocalX = 0;
  double LastLocalY = 0;
  // 0 undecided, 1 moving the map, 2 the active vertex, 3 the edited point.
  int PanStatus = 1;
  double Scale1 = 0;
  double LastDist = 0;
  double X1 = 0;
  double Y1 = 0;
  double X2 = 0;
  double Y2 = 0;
  // Transparency of the raster maps in percent.
  int MAP_Transparency = 0;
};

// The stand group last found: the keys of the management book.
struct TStandStrings {
  QString S_LHC;
  QString S_Oddeleni;
  QString S_Dilec;
  QString S_Porost;
  QString S_Skupina;
  friend bool operator==(const TStandStrings&, const TStandStrings&) = default;
};

class TMainForm : public QObject {
  Q_OBJECT
  Q_PROPERTY(velmo::TKapradka_LHCList_Form* projectList READ ProjectListForm CONSTANT)
  Q_PROPERTY(velmo::TSuperdialog* dialog READ Superdialog CONSTANT)
  Q_PROPERTY(velmo::TxFileDialog* fileChooser READ FileDialog CONSTANT)

  Q_PROPERTY(bool startupComplete READ StartupComplete NOTIFY changed)
  Q_PROPERTY(QColor backgroundColor READ BackgroundColor NOTIFY changed)
  Q_PROPERTY(QColor textColor READ TextColor NOTIFY changed)
  Q_PROPERTY(bool projectOpen READ ProjectOpen NOTIFY changed)
  Q_PROPERTY(QString projectName READ ProjectName NOTIFY changed)

  Q_PROPERTY(bool topBarVisible READ GetTopBar_Visible WRITE SetTopBar_Visible NOTIFY changed)
  Q_PROPERTY(bool topBarMargin READ TopBarMargin NOTIFY changed)
  Q_PROPERTY(bool drawerOpen READ DrawerOpen NOTIFY changed)
  Q_PROPERTY(int sidePage READ SidePage NOTIFY changed)
  Q_PROPERTY(QVariantList menuItems READ MenuItems NOTIFY changed)
  Q_PROPERTY(QColor handButtonColor READ HandButtonColor NOTIFY changed)
  Q_PROPERTY(QColor toolsButtonColor READ ToolsButtonColor NOTIFY changed)

  Q_PROPERTY(bool switchesActive READ SwitchesActive NOTIFY changed)
  Q_PROPERTY(bool viewTopBarSwitch READ ViewTopBarSwitch NOTIFY changed)
  Q_PROPERTY(bool viewMarginSwitch READ ViewMarginSwitch NOTIFY changed)
  Q_PROPERTY(bool gpsSwitch READ GpsSwitch NOTIFY changed)
  Q_PROPERTY(bool gpsAvailable READ GpsAvailable NOTIFY changed)
  Q_PROPERTY(int trackInterval READ TrackInterval WRITE SetTrackInterval NOTIFY changed)
  Q_PROPERTY(int averagingTime READ AveragingTime WRITE SetAveragingTime NOTIFY changed)
  Q_PROPERTY(bool checkNotes READ CheckNotes NOTIFY changed)
  Q_PROPERTY(bool checkLines READ CheckLines NOTIFY changed)
  Q_PROPERTY(bool checkAreas READ CheckAreas NOTIFY changed)
  Q_PROPERTY(bool checkJPRL READ CheckJPRL NOTIFY changed)

  Q_PROPERTY(bool infoVisible READ InfoVisible NOTIFY changed)
  Q_PROPERTY(QString versionText READ VersionText NOTIFY changed)
  Q_PROPERTY(QString privacyText READ PrivacyText CONSTANT)
  Q_PROPERTY(QString makerText READ MakerText CONSTANT)

  Q_PROPERTY(bool busy READ Busy NOTIFY changed)
  Q_PROPERTY(bool progressVisible READ ProgressVisible NOTIFY changed)
  Q_PROPERTY(QString progressText READ ProgressText NOTIFY changed)
  Q_PROPERTY(int progressMin READ ProgressMin NOTIFY changed)
  Q_PROPERTY(int progressMax READ ProgressMax NOTIFY changed)
  Q_PROPERTY(int progressValue READ ProgressValue NOTIFY changed)

  Q_PROPERTY(QVariantList colorList READ ColorList NOTIFY changed)
  Q_PROPERTY(int barva READ Barva NOTIFY changed)
  Q_PROPERTY(QStringList symbolKinds READ SymbolKinds NOTIFY changed)
  Q_PROPERTY(bool lockMessageVisible READ LockMessageVisible NOTIFY changed)

  Q_PROPERTY(QString standLabel READ StandLabel NOTIFY changed)
  Q_PROPERTY(bool forestLoading READ ForestLoading NOTIFY changed)
  Q_PROPERTY(QStringList mapNames READ MapNames NOTIFY changed)
  Q_PROPERTY(int scaleBarWidth READ ScaleBarWidth NOTIFY changed)
  Q_PROPERTY(QString scaleBarText READ ScaleBarText NOTIFY changed)
  Q_PROPERTY(bool findPanelVisible READ FindPanelVisible NOTIFY changed)
  Q_PROPERTY(QStringList compartments READ Compartments NOTIFY changed)
  Q_PROPERTY(QStringList subCompartments READ SubCompartments NOTIFY changed)
  Q_PROPERTY(QStringList stands READ Stands NOTIFY changed)
  Q_PROPERTY(QStringList standGroups READ StandGroups NOTIFY changed)
  Q_PROPERTY(bool findUnitsAvailable READ FindUnitsAvailable NOTIFY changed)

 public:
  // Application events of the platform.
  enum class AppEvent {
    FinishedLaunching,
    BecameActive,
    WillBecomeInactive,
    EnteredBackground,
    WillBecomeForeground,
    WillTerminate,
    LowMemory
  };
  // Pages of the side panel.
  enum SidePageIndex {
    kMenuPage = 0,
    kToolsPage = 1,
    kViewPage = 2,
    kLayersPage = 3,
    kOptionsPage = 4
  };
  static constexpr uint32_t kActiveButtonColor = 0xFF25E9A9u;
  static constexpr uint32_t kIdleButtonColor = 0xFFE0E0E0u;
  static constexpr const char* kUserId = "12345";

  // Opens public/"service.cfg"; the rest of the start-up is FormCreate.
  explicit TMainForm(TMainFormOptions options, QObject* parent = nullptr);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // ---- start-up, in this order ----
  void FormCreate();
  void FormShow();
  void FormActivate();

  // ---- the parts of the window ----
  TKapradka_LHCList_Form* ProjectListForm() { return &lhcListForm_; }
  TSuperdialog* Superdialog() { return &superdialog_; }
  TxFileDialog* FileDialog() { return fileDialog_.get(); }
  TProjectList& LHCS() { return *lhcs_; }
  TRealIniFile& IniFile_S() { return *iniFileS_; }
  // The project's settings; null before a project opens.
  TRealIniFile* IniFile() { return iniFile_.get(); }
  TMainTool* MainTool() const { return mainTool_; }
  TCanvasDevice* Device() const { return device_; }
  TPageProjection* Projection() const;
  TOwnerEntity* PSYMB() const { return psymb_.get(); }
  TTopolDruhy* Zn() const { return zn_.get(); }
  // The volume tables read at start-up (none when their files are missing).
  const TObjemoveTabulky& VolumeTables() const { return volumeTables_; }
  const TMainFormState& State() const { return state_; }
  const platform::Directories& Directories() const { return options_.directories; }
  QString LHCSPath() const { return lhcsPath_; }
  const QImage& MapImage();
  QTimer& Timer1() { return timer1_; }
  QTimer& LockTimer() { return lockTimer_; }
  QTimer& ZoomTimer() { return zoomTimer_; }
  QTimer& FixTimer() { return fixTimer_; }
  QTimer& GPSTimer() { return gpsTimer_; }
  QTimer& GPSA_Timer() { return gpsaTimer_; }
  // Every progress text shown so far, oldest first.
  const QStringList& ProgressHistory() const { return progressHistory_; }

  // ---- settings ----
  void LoadParams();
  // Nothing is stored.
  void SaveParams() {}
  void Projection_Load();
  void Projection_Save();
  QString GetUser() const;
  void SetUser(const QString& user);

  // ---- the list of known projects ----
  void LHC_Load();
  // False when the list could not be written (the user has been told).
  bool LHC_Save();
  void AddProject(const QString& fileName);
  // Registers a project without any screen or message: for the program's
  // own options. False when the file does not exist or the list could not
  // be saved; a project already listed is fine.
  bool RegisterProject(const QString& fileName, QString* error);
  void DeleteProject(TElement* entry);
  void LHC_UpdateList();
  void ZnPSYMB_Load();
  void Colors_Prepare();

  // ---- project opening ----
  // Opens the project; autoView restores the stored view instead of fitting
  // it to the first map. False when it could not be opened (the user has
  // been told).
  bool LoadProject(const QString& fileName, bool autoView);
  // Starts loading the forest model on a worker thread; the model arrives
  // on this thread later (ForestLoading reads true meanwhile).
  void LoadDET(const QString& fileName);
  // Reads the raster maps of the map directory.
  void LoadMap(const QString& directory);
  // Fits the view to the first map's extent; nothing without a map.
  void ChangeProjectionByFirstMapTile();
  const TMapList& Maps() const { return maps_; }
  // The forest model of the open project and its stand selector (null
  // until loaded).
  Tgis_ForestModel* LHC() const;
  TForestModelSelector* FMSelector() const;
  bool ForestLoading() const { return !loaders_.empty(); }
  bool Reviewing() const { return state_.Reviewing; }
  QString S_rok() const { return sRok_; }
  QString DBPath() const { return dbPath_; }
  // The tile cache of the open project.
  const std::shared_ptr<TileCache>& Tiles() const { return tileCache_; }

  // ---- map rendering ----
  // Full redraw. A redraw asked for while one runs makes the running one
  // start again with the newest view, so the last view asked for is the one
  // drawn and redraws never nest.
  void Review(bool whole);
  // The first free redraw slot (-1 if none); running redraws are marked as
  // overtaken.
  int StopReviews();
  // The map view got a new size.
  void ImageResize(QSize size);
  QSize MapSize() const;
  // The off-screen copy of the last full redraw.
  const QImage& BmImage() const { return Bm; }
  // The scale bar for the available length in pixels.
  void ShowScaleAndCoords();
  Q_INVOKABLE void SetScaleStripLength(int pixels);
  // Darkens everything outside the area and outlines it in red, until the
  // next full redraw.
  void BlinkArea(TGeometry* area);

  // ---- map interaction ----
  // The stand group at the model position, or null; updates the stand
  // strings and the stand label.
  Tgis_PorostniSkupina* FindForest(double x, double y, bool blink);
  Tgis_PorostniSkupina* FindForestOnScreen(QPointF point, bool blink);
  Tgis_PorostniSkupina* FindForestSimple(double x, double y) const;
  QString FindForestSimpleText(double x, double y) const;
  const TStandStrings& StandStrings() const { return stand_; }
  // The model position of a pixel of the map view.
  QPointF ModelPoint(QPointF pixel) const;
  QPointF PixelPoint(double x, double y) const;
  // The database of the management book for the current stand strings.
  QString BookDatabase() const;
  // Set when the management book was asked for a stand: the database and
  // the keys (the book's screen takes it from here).
  struct BookRequest {
    QString database;
    TStandStrings stand;
    QString year;
  };
  const BookRequest& LastBookRequest() const { return bookRequest_; }

  // ---- property readers for the view ----
  bool StartupComplete() const { return startupComplete_; }
  QColor BackgroundColor() const { return QColor::fromRgba(state_.FBColor); }
  QColor TextColor() const { return QColor::fromRgba(state_.FTAColor); }
  bool ProjectOpen() const { return !projectName_.isEmpty(); }
  QString ProjectName() const { return projectName_; }
  bool GetTopBar_Visible() const { return topBarVisible_; }
  bool TopBarMargin() const { return topBarMargin_; }
  bool DrawerOpen() const { return drawerOpen_; }
  int SidePage() const { return sidePage_; }
  QVariantList MenuItems() const;
  QColor HandButtonColor() const { return QColor::fromRgba(handColor_); }
  QColor ToolsButtonColor() const { return QColor::fromRgba(toolsColor_); }
  bool SwitchesActive() const { return cbActive_; }
  bool ViewTopBarSwitch() const { return viewTopBarSwitch_; }
  bool ViewMarginSwitch() const { return viewMarginSwitch_; }
  bool GpsSwitch() const { return gpsSwitch_; }
  bool GpsAvailable() const { return false; }
  int TrackInterval() const { return trackInterval_; }
  int AveragingTime() const { return averagingTime_; }
  void SetTrackInterval(int seconds);
  void SetAveragingTime(int seconds);
  bool CheckNotes() const { return state_.CheckNotes; }
  bool CheckLines() const { return state_.CheckLines; }
  bool CheckAreas() const { return checkAreasSwitch_; }
  bool CheckJPRL() const { return state_.CHeckJPRL; }
  bool InfoVisible() const { return infoVisible_; }
  QString VersionText() const { return versionText_; }
  static QString PrivacyText() { return QStringLiteral("Zásady ochrany osobních údajů"); }
  static QString MakerText() { return QStringLiteral("velmo.example.org"); }
  bool Busy() const { return busy_; }
  bool ProgressVisible() const { return progressVisible_; }
  QString ProgressText() const { return progressText_; }
  int ProgressMin() const { return progressMin_; }
  int ProgressMax() const { return progressMax_; }
  int ProgressValue() const { return progressValue_; }
  QVariantList ColorList() const { return colorList_; }
  int Barva() const { return state_.Barva; }
  QStringList SymbolKinds() const { return symbolKinds_; }
  bool LockMessageVisible() const { return lockMessageVisible_; }
  QString StandLabel() const { return standLabel_; }
  QStringList MapNames() const { return maps_.Names(); }
  int ScaleBarWidth() const { return scaleBarWidth_; }
  QString ScaleBarText() const { return scaleBarText_; }
  bool FindPanelVisible() const { return findPanelVisible_; }
  QStringList Compartments() const { return oddList_; }
  QStringList SubCompartments() const { return dilList_; }
  QStringList Stands() const { return porList_; }
  QStringList StandGroups() const { return pskList_; }
  bool FindUnitsAvailable() const { return findUnitsAvailable_; }

  // The web addresses of the information screen's links.
  static QUrl MakerUrl();
  static QUrl PrivacyUrl();

 public Q_SLOTS:
  // One-shot start timer: the list of projects is offered.
  void Timer1Timer();
  // The platform's application events; always true.
  bool HandleAppEvent(AppEvent event);
  // A key released in the window; true when the window took it (the
  // hardware back key never ends the application).
  bool KeyReleased(int key);
  void KeyboardShown();
  void KeyboardHidden();

  void SetTopBar_Visible(bool visible);
  // The logo picture: toggles the top bar.
  void LogoClick();
  // The menu symbol of the info strip or action strip.
  void MenuSymbolClick();
  // The "tools" side button.
  void ToolsButtonClick();
  void MainMenuItemClick(int index);
  // The "Menu" entry of a side page: back to the main menu.
  void ShowMainMenu();
  void SetSidePage(int page);
  void DrawerClosed();
  void CloseDrawer();

  void SetViewTopBarSwitch(bool on);
  void SetViewMarginSwitch(bool on);
  void SetGpsSwitch(bool on);
  void SetCheckNotes(bool on);
  void SetCheckLines(bool on);
  void SetCheckAreas(bool on);
  void SetCheckJPRL(bool on);

  // "Otevřít projekt" of the top bar, and message 54.
  void ShowLHCList();
  void OnSelectFile(const QString& fileName);
  // The project list's picture: the in-app file browser on the documents
  // directory.
  void BrowseForProject();
  // "přidat další" of the project list: the file-open dialog for a project
  // file.
  void OpenProjectFileDialog();

  void b_infoClick();
  void CloseInfo();
  // 0: the maker's web site, 1: the privacy policy.
  void OpenInfoLink(int which);

  void ColorItemTap(const QString& text);

  // ---- pointer input of the map view (pixels of the view) ----
  void ImageTap(double x, double y);
  void ImageMouseDown(double x, double y);
  void ImageMouseMove(double x, double y);
  void ImageMouseUp(double x, double y);
  // The press was taken over (by a pinch): no tap; a pan ends where it is.
  void ImageMouseCancel();
  // Delta in the platform's wheel units: positive away from the user.
  void ImageMouseWheel(double x, double y, int delta);
  // Gesture 259 zoom (with the finger distance), 260 pan; flags 1 begin,
  // 4 end, neither in progress.
  void FormGesture(int id, int flags, double x, double y, double distance);
  void b_plusClick();
  void b_MinusClick();
  void b_HandClick();
  void SetMapSize(int width, int height);
  // The stand label: the management book of the stand.
  void l_JPRLsClick();
  // The find-stand panel.
  void b_FindLHCClick();
  void ed_oddChange(int index);
  void ed_DilChange(int index);
  void ed_porChange(int index);
  void ed_PSKChange(int index);
  void Button8Click();
  void Button9Click();
  void Button10Click();
  void Button11Click();
  void Button12Click();

  // Progress event of the main tool: 10 start, 11 progress, 12 maximum,
  // 13 end, any other event a new text.
  void OnProgress(int32_t id, int32_t event, const QString& name, const QString& text,
                  int32_t minimum, int32_t maximum, int32_t progress);

 Q_SIGNALS:
  void changed();
  // The map image was drawn again.
  void mapChanged();

 private:
  void Step(const char* what, const std::function<void()>& step);
  void SetProgressText(const QString& text, bool visible);
  void SetBusy(bool busy);
  void CheckProgress();
  bool WriteStatus(const std::function<bool(TRealIniFile&)>& write);
  void SetupTimers();
  void LockTimerTimer();
  void ZoomTimerTimer();
  // The map's part of project opening and its end.
  void CloseProject();
  void AfterLoadDET(uint64_t generation, const std::shared_ptr<ForestModelLoadResult>& result);
  void AfterLoadDetFillCombos();
  void SetStandLabel(const QString& text);
  void DrawMap();
  void DrawTiles();
  // The map image: the background colour with Bm drawn into the rectangle.
  void ShowBm(double left, double top, double width, double height);
  void ApplyMapSize(QSize size);
  void PanBegin(double x, double y);
  void PanMove(double x, double y);
  void PanEnd(double x, double y);
  void ZoomBegin(double x, double y, double distance);
  void ZoomMove(double x, double y, double distance);
  void ZoomEnd();
  void ApplyPanOffset();
  void AnimatedZoom(double step, bool in);
  void ZoomToUnit(TRectEntity* unit);
  void SetCenterKeeping(double mx, double my, double px, double py);

  TMainFormOptions options_;
  TMainFormState state_;
  std::unique_ptr<TRealIniFile> iniFileS_;
  std::unique_ptr<TRealIniFile> iniFile_;
  QString lhcsPath_;
  std::unique_ptr<TProjectList> lhcs_;
  TKapradka_LHCList_Form lhcListForm_;
  TSuperdialog superdialog_;
  std::unique_ptr<TxFileDialog> fileDialog_;

  std::unique_ptr<platform::QPainterCanvas> mapCanvas_;
  QImage Bm;
  TMainTool* mainTool_ = nullptr;  // frees the world and the device with itself
  TCanvasDevice* device_ = nullptr;
  Owned<TOwnerEntity> psymb_;
  Owned<TTopolDruhy> zn_;
  TObjemoveTabulky volumeTables_;
  Owned<TOwnerEntity> proc_;  // "Processes": the running progress reports
  int32_t activeProgress_ = 0;

  QTimer timer1_;
  QTimer lockTimer_;
  QTimer zoomTimer_;
  QTimer fixTimer_;
  QTimer gpsTimer_;
  QTimer gpsaTimer_;

  bool startupComplete_ = false;
  QString projectName_;
  bool topBarVisible_ = true;
  bool topBarMargin_ = false;
  bool drawerOpen_ = false;
  int sidePage_ = kMenuPage;
  uint32_t handColor_ = kActiveButtonColor;
  uint32_t toolsColor_ = kIdleButtonColor;
  bool cbActive_ = true;
  bool viewTopBarSwitch_ = false;
  bool viewMarginSwitch_ = false;
  bool gpsSwitch_ = false;
  bool checkAreasSwitch_ = true;
  int trackInterval_ = 5;
  int averagingTime_ = 30;
  bool infoVisible_ = false;
  QString versionText_;
  bool busy_ = false;
  bool progressVisible_ = false;
  QString progressText_;
  QStringList progressHistory_;
  int progressMin_ = 0;
  int progressMax_ = 100;
  int progressValue_ = 0;
  QVariantList colorList_;
  QStringList symbolKinds_;
  bool lockMessageVisible_ = false;

  // ---- the open project's map ----
  uint64_t generation_ = 0;  // counts project openings
  struct Loader {
    std::unique_ptr<QThread> thread;
    uint64_t generation = 0;
  };
  std::vector<Loader> loaders_;
  Owned<Tgis_ForestModel> lhc_;
  Owned<TForestModelSelector> fmSelector_;
  TMapList maps_;
  std::shared_ptr<TileCache> tileCache_;
  Owned<TGis_VelmoTilesLayerInterpret> tileInterpret_;
  std::shared_ptr<platform::Bitmap> missingTile_;
  QString sRok_;
  QString dbPath_;
  TStandStrings stand_;
  QString standLabel_;
  BookRequest bookRequest_;
  bool reviewAgain_ = false;
  QSize pendingSize_;
  int scaleStripLength_ = 300;
  int scaleBarWidth_ = 0;
  QString scaleBarText_;
  bool zoomAnimating_ = false;
  bool pressed_ = false;
  QPointF zoomCentre_;
  bool findPanelVisible_ = false;
  bool findUnitsAvailable_ = false;
  QStringList oddList_;
  QStringList dilList_;
  QStringList porList_;
  QStringList pskList_;
};

}  // namespace velmo
