/*
 * Writes the demo data directory in one fixed order: the two system models, the forest model built
 * from the seed, the management-book databases keyed by that model's stand groups, the cadastre
 * with its data model and link text, the stand-map tiles and their list, and last the project file
 * naming the forest model and the map directory. GenerateDemoProject stops at the first failure
 * and leaves the message in DemoResult::error. Files written before the failure stay on disk and
 * are named in DemoResult::files. The helpers above it build the system models and the project XML
 * from constants alone, so each call gives the same result.
 */
#include "DemoProject.h"

#include "BookData.h"
#include "DemoCadastre.h"

#include "persistence/ModelFile.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cmath>
#include <numbers>

namespace velmo::demo {

namespace {

constexpr double kPi = std::numbers::pi;

const QString kProjectName = QStringLiteral("Demo");
const QString kMapSetName = QStringLiteral(u"Porostní mapa");
const QString kMapSetDir = QStringLiteral("porosty");

// QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed or
// short write leaves any earlier file at the path as it was; the message joins the path and Qt's
// error text.
bool WriteBytes(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

// error is written only when saving fails, so the caller's earlier text survives a success.
bool SaveModel(TElement* root, const QString& path, QString* error) {
  const ModelSaveResult saved = SaveModelFile(root, path);
  if (!saved.ok) *error = QStringLiteral("%1: %2").arg(path, saved.error);
  return saved.ok;
}

// A polyline of a point symbol, in model units around the point.
TPolyLineElement* SymbolLine(std::initializer_list<TDoubleCoord> points) {
  // release() hands the bare line to the caller; MakePointSymbols passes it straight to a symbol's
  // G entity through AddElement.
  auto* line = Create<TPolyLineElement>().release();
  for (const TDoubleCoord& p : points) line->AddXY(p.X, p.Y);
  return line;
}

// Makes steps + 1 points at equal angles, and the last one, at 2π, lands back on the first,
// closing the ring. Coordinates are rounded to hundredths: radius 5 with 24 steps turns 15° a
// step, so the second point becomes (4.83, 1.29).
TPolyLineElement* SymbolCircle(double radius, int steps) {
  auto* line = Create<TPolyLineElement>().release();
  for (int k = 0; k <= steps; ++k) {
    const double a = 2.0 * kPi * k / steps;
    line->AddXY(std::round(radius * std::cos(a) * 100.0) / 100.0,
                std::round(radius * std::sin(a) * 100.0) / 100.0);
  }
  return line;
}

// Builds two layer entries: the forest model with the plan year, and the map directory with the
// png extension, both given relative to the project file. toByteArray(2) indents by two spaces.
QByteArray ProjectXml(const QString& forestFile, const QString& mapDirectory) {
  QDomDocument document;
  document.appendChild(document.createProcessingInstruction(
      QStringLiteral("xml"), QStringLiteral(R"(version="1.0" encoding="UTF-8")")));
  QDomElement project = document.createElement(QStringLiteral("project"));
  // Each pair becomes a child element named by its first string, holding the second as text, in
  // list order; the entry is appended to project at once, so layers keep call order.
  const auto layer = [&](std::initializer_list<std::pair<QString, QString>> values) {
    QDomElement entry = document.createElement(QStringLiteral("layer"));
    for (const auto& [tag, text] : values) {
      QDomElement e = document.createElement(tag);
      e.appendChild(document.createTextNode(text));
      entry.appendChild(e);
    }
    project.appendChild(entry);
  };
  layer({{QStringLiteral("Layer"), QStringLiteral("Det")},
         {QStringLiteral("File"), forestFile},
         {QStringLiteral("rok"), QString::number(kDemoPlanYear)}});
  layer({{QStringLiteral("Layer"), QStringLiteral("Map")},
         {QStringLiteral("File"), mapDirectory},
         {QStringLiteral("Ext"), QStringLiteral("png")}});
  document.appendChild(project);
  return document.toByteArray(2);
}

}  // namespace

// Keys follow ForEachStandGroup's order, and a group without a Dilec or Porost is skipped, so the
// list can be shorter than the model's group count. Areas are rounded to hundredths of a hectare,
// e.g. 2.34567 becomes 2.35.
std::vector<BookStandGroup> BookKeys(Tgis_ForestModel& model) {
  std::vector<BookStandGroup> keys;
  ForEachStandGroup(model, [&](Tgis_PorostniSkupina& group) {
    Tgis_Dilec* dilec = group.Get_Dilec();
    Tgis_Porost* porost = group.Get_Porost();
    if (dilec == nullptr || porost == nullptr) return;
    keys.push_back({group.GetOddeleni(), dilec->GetName(), porost->GetName(), group.GetName(),
                    std::round(group.GetPlocha() * 100.0) / 100.0});
  });
  return keys;
}

Owned<TOwnerEntity> MakePointSymbols() {
  auto symbols = Create<TOwnerEntity>(QStringLiteral("PSYMB"));
  // The lines go into the G entity first, G then goes into the numbered entry, and the entry goes
  // into PSYMB, so every symbol is one entry with one G holding its polylines.
  const auto symbol = [&](int number, std::initializer_list<TPolyLineElement*> lines) {
    auto entryOwned = Create<TOwnerEntity>(QString::number(number));
    auto* entry = entryOwned.get();
    auto gOwned = Create<TOwnerEntity>(QStringLiteral("G"));
    auto* g = gOwned.get();
    for (TPolyLineElement* line : lines) g->AddElement(line);
    entry->AddElement(std::move(gOwned));
    symbols->AddElement(std::move(entryOwned));
  };
  // Cross, circle, triangle, square, star, tree, high seat, flag.
  symbol(1, {SymbolLine({{-5, 0}, {5, 0}}), SymbolLine({{0, -5}, {0, 5}})});
  symbol(2, {SymbolCircle(5.0, 24)});
  symbol(3, {SymbolLine({{-5, -4}, {0, 5}, {5, -4}, {-5, -4}})});
  symbol(4, {SymbolLine({{-4, -4}, {-4, 4}, {4, 4}, {4, -4}, {-4, -4}})});
  // Makes eleven points, alternating between radius 6 and 2.5 and spaced 36° apart from the top
  // (π/2); k = 10 returns to the top and closes a five-pointed outline.
  auto* star = Create<TPolyLineElement>().release();
  for (int k = 0; k <= 10; ++k) {
    const double r = k % 2 == 0 ? 6.0 : 2.5;
    const double a = kPi / 2.0 + kPi * k / 5.0;
    star->AddXY(std::round(r * std::cos(a) * 100.0) / 100.0,
                std::round(r * std::sin(a) * 100.0) / 100.0);
  }
  symbol(5, {star});
  symbol(6, {SymbolLine({{-4, -1}, {0, 7}, {4, -1}, {-4, -1}}), SymbolLine({{0, -1}, {0, -5}})});
  symbol(7,
         {SymbolLine({{-3, -6}, {-3, 2}, {3, 2}, {3, -6}}), SymbolLine({{-4, 2}, {0, 6}, {4, 2}})});
  symbol(8, {SymbolLine({{-3, -6}, {-3, 6}}), SymbolLine({{-3, 6}, {5, 3}, {-3, 0}})});
  return symbols;
}

// Fills the catalogue's three collections from GetB, GetL and GetP and tags each kind's FTyp with
// the matching letter. Point kinds carry symbol numbers 1-7, inside the range of numbers
// MakePointSymbols gives its entries; line and area kinds carry 0.
Owned<TTopolDruhy> MakeKindCatalogue() {
  auto catalogue = Create<TTopolDruhy>(QStringLiteral("Zn"));
  struct Kind {
    const char16_t* name;
    int32_t code;
    int32_t colour;  // palette number
    int32_t symbol;
  };
  const auto fill = [](TTopolDruhCollection* collection, char type,
                       std::initializer_list<Kind> kinds) {
    for (const Kind& k : kinds) {
      auto kindOwned = Create<TTopolDruh>(QString::fromUtf16(k.name));
      auto* kind = kindOwned.get();
      kind->FKOD = k.code;
      kind->FBarva = k.colour;
      kind->FZnacka = k.symbol;
      kind->FTyp = type;
      collection->AddElement(std::move(kindOwned));
    }
  };
  fill(catalogue->GetB(), 'B',
       {{u"Bod", 1, 13, 1},
        {u"Posed", 2, 6, 7},
        {u"Krmelec", 3, 6, 4},
        {u"Studánka", 4, 9, 2},
        {u"Hraniční kámen", 5, 7, 3},
        {u"Poškození", 6, 12, 5},
        {u"Strom", 7, 10, 6}});
  fill(catalogue->GetL(), 'L',
       {{u"Linie", 10, 13, 0},
        {u"Cesta", 11, 6, 0},
        {u"Svážnice", 12, 3, 0},
        {u"Vodoteč", 13, 9, 0},
        {u"Hranice", 14, 12, 0},
        {u"Oplocení", 15, 5, 0}});
  fill(catalogue->GetP(), 'P',
       {{u"Plocha", 100, 13, 0},
        {u"Holina", 101, 14, 0},
        {u"Kalamita", 102, 12, 0},
        {u"Oplocenka", 103, 5, 0},
        {u"Kultura", 104, 10, 0},
        {u"Těžba", 135, 4, 0}});
  return catalogue;
}

DemoResult GenerateDemoProject(const DemoOptions& options, const ProgressText& progress) {
  DemoResult result;
  QElapsedTimer clock;
  clock.start();
  // Progress lines are prefixed with the elapsed seconds to one decimal, e.g. 2345 ms gives "2.3
  // s: "; with no callback the text is dropped.
  const auto say = [&](const QString& text) {
    if (progress)
      progress(QStringLiteral("%1 s: ").arg(clock.elapsed() / 1000.0, 0, 'f', 1) + text);
  };
  if (options.directory.isEmpty()) {
    result.error = QStringLiteral("no directory given");
    return result;
  }
  // An absolute root makes every path stored in the result absolute.
  const QDir root(QFileInfo(options.directory).absoluteFilePath());
  const QString systemDir = root.filePath(QStringLiteral("map/system"));
  const QString projectDir = root.filePath(QStringLiteral("demo"));
  const QString mapDir = QDir(projectDir).filePath(QStringLiteral("Map"));
  const QString tileDir = QDir(mapDir).filePath(kMapSetDir);
  // mkpath also succeeds for directories that already exist, so a rerun into the same root reuses
  // them.
  for (const QString& dir : {systemDir, projectDir, mapDir, tileDir}) {
    if (!QDir().mkpath(dir)) {
      result.error = QStringLiteral("cannot create %1").arg(dir);
      return result;
    }
  }

  // System models.
  const QString symbolsPath = QDir(systemDir).filePath(QStringLiteral("PSYMB.vlm"));
  const QString kindsPath = QDir(systemDir).filePath(QStringLiteral("Zn.vlm"));
  {
    auto symbols = MakePointSymbols();
    if (!SaveModel(symbols.get(), symbolsPath, &result.error)) return result;
    auto kinds = MakeKindCatalogue();
    if (!SaveModel(kinds.get(), kindsPath, &result.error)) return result;
  }
  result.files << symbolsPath << kindsPath;

  // The forest model.
  say(QStringLiteral("building a unit of about %1 stand groups (seed %2)")
          .arg(options.groups)
          .arg(options.seed));
  DemoForest forest = BuildDemoForest(options.groups, options.seed);
  result.beats = forest.beats;
  result.compartments = forest.compartments;
  result.subCompartments = forest.subCompartments;
  result.stands = forest.stands;
  result.groups = forest.groups;
  result.groupsWithHoles = forest.groupsWithHoles;
  result.multiPartGroups = forest.multiPartGroups;
  result.vertices = forest.vertices;
  // The area comes from the first LHC; a model without one reports 0 hectares.
  result.hectares =
      forest.model->FirstLHC() != nullptr ? forest.model->FirstLHC()->GetPlocha() : 0.0;
  // Only the bare file name is kept, because the project XML names the forest model relative to
  // the project directory.
  const QString forestFile = kProjectName + QStringLiteral("_DET.vlm");
  result.forestModelFile = QDir(projectDir).filePath(forestFile);
  say(QStringLiteral("saving the forest model"));
  if (!SaveModel(forest.model.get(), result.forestModelFile, &result.error)) return result;
  result.files << result.forestModelFile;

  // The plan's management-book database, its code lists and the volume
  // tables, keyed as the forest model names its stand groups; the
  // application looks for the database beside the project file.
  say(QStringLiteral("writing the management-book databases"));
  {
    BookUnit unit;
    Tgis_LHC* lhc = forest.model->FirstLHC();
    // Falls back to kDemoUnitCode when the model has no LHC, and the name then stays at its
    // default.
    unit.code = QString::number(lhc != nullptr ? lhc->FCislo : kDemoUnitCode);
    if (lhc != nullptr) unit.name = lhc->FNazev;
    unit.planStartYear = kDemoPlanYear;
    unit.seed = options.seed;
    const BookDataResult book = writeBookData(projectDir, BookKeys(*forest.model), unit);
    // The files are listed before the check, so a partial write still shows in result.files.
    result.files << book.files;
    if (!book.ok) {
      result.error = book.error;
      return result;
    }
    result.bookDatabaseFile = QDir(projectDir).filePath(bookDatabaseName(unit));
  }

  // The cadastre under the unit, saved with the forest it links to.
  say(QStringLiteral("building and saving the cadastre"));
  {
    // The cadastre is built from the finished forest model with the same seed as the forest.
    DemoCadastre cadastre = BuildDemoCadastre(*forest.model, options.seed);
    result.cadastralAreas = cadastre.areas;
    result.parcelGroups = cadastre.groups;
    result.parcels = cadastre.parcels;
    result.parcelParts = cadastre.parts;
    result.splitParcels = cadastre.splitParcels;
    result.owners = cadastre.owners->ElementsCount();
    result.dataModelFile = QDir(projectDir).filePath(kProjectName + QStringLiteral("_DATA.vlm"));
    if (!SaveDataModel(*forest.model, cadastre, result.dataModelFile, &result.error)) return result;
    result.files << result.dataModelFile;
    result.cadastreLinksFile = QDir(projectDir).filePath(kProjectName + QStringLiteral("_KN.txt"));
    if (!WriteBytes(result.cadastreLinksFile, LinksText(cadastre.links), &result.error))
      return result;
    result.files << result.cadastreLinksFile;
  }

  // The raster stand map.
  say(QStringLiteral("drawing the stand map"));
  // A threads value of 0 or less asks Qt for one thread per processor; the tile writer starts
  // worker threads only for values above 1.
  const int threads = options.threads > 0 ? options.threads : QThread::idealThreadCount();
  TileSetResult tiles = WriteStandMapTiles(forest, tileDir, kMapSetName, kMapSetDir, threads, say);
  if (!tiles.ok) {
    result.error = tiles.error;
    return result;
  }
  // WriteStandMapTiles lists MapTiles.xml after the tiles, so one is subtracted to count the
  // images alone.
  result.tiles = static_cast<int>(tiles.files.size()) - 1;
  result.files << tiles.files;
  const QString tilesList = QDir(mapDir).filePath(QStringLiteral("Tiles.xml"));
  if (!WriteBytes(tilesList, TilesListXml(kMapSetName, kMapSetDir, tiles.levels), &result.error))
    return result;
  result.files << tilesList;

  // The project file names the forest model and the map directory
  // relative to itself.
  result.projectFile = QDir(projectDir).filePath(kProjectName + QStringLiteral(".vpx"));
  // Written last, so the project file is written only after every other step succeeded.
  if (!WriteBytes(result.projectFile, ProjectXml(forestFile, QStringLiteral("Map")), &result.error))
    return result;
  result.files << result.projectFile;
  say(QStringLiteral("done"));
  result.ok = true;
  return result;
}

}  // namespace velmo::demo
