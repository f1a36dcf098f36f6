/*
 * Reads a tile set's description into the layer's child levels. SetReadDefinition checks that the
 * file exists, fits the limit and opens, and reads at most the limit plus one byte.
 * ReadDefinitionFrom parses it as XML, decoding Windows-1250 here when the declaration names it.
 * ReadMapElement takes the name and extension, then makes one level per TileMatrix element whose
 * values parse and whose ID and own checks pass, growing the layer's rectangle by each. Every
 * failure path clears the old levels, problems and rectangle through StartReading before setting
 * the error, so a failed reading leaves an empty layer.
 */
#include "mapservices/TileLayer.h"

#include "framework/ClassBuilder.h"
#include "framework/Cp1250.h"
#include "framework/TextUtils.h"
#include "framework/Tool.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace velmo {

namespace {

// The rectangle starts inverted (minimum at +1e27, maximum at -1e27), as the start for growing it
// by each level's rectangle.
constexpr double kEmptyLayerBound = 1e27;
// Protocol texts of one reading beyond this many are summed up in one.
constexpr int kMaxPostedProblems = 20;

// Tile extensions are short words of letters and digits ("png", "j").
bool isSafeExtension(const QString& ext) {
  // At most 16 ASCII letters or digits, so no dot, slash or other separator can enter a tile file
  // name through the extension; an empty extension is refused too.
  if (ext.isEmpty() || ext.size() > 16) return false;
  for (const QChar c : ext) {
    const char16_t u = c.unicode();
    const bool ok =
        (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
    if (!ok) return false;
  }
  return true;
}

std::optional<int32_t> readWhole(const QDomElement& level, const QString& name) {
  const QDomElement e = level.firstChildElement(name);
  if (e.isNull()) return std::nullopt;
  const std::optional<int64_t> v = parseInt64(e.text());
  // Absent, not an integer, or outside int32 all give nullopt, so "3000000000" leaves the level
  // out instead of wrapping.
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*v);
}

// An overlap: decimal, with "." or ","; 0 when the element is absent.
std::optional<double> readOverlap(const QDomElement& level, const QString& name) {
  const QDomElement e = level.firstChildElement(name);
  // Only an absent overlap defaults to 0; one that is present but not a number leaves the level
  // out.
  if (e.isNull()) return 0.0;
  const std::optional<double> v = parseFloatTolerant(e.text().trimmed());
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Descriptions written by the framework's own XML writer declare
// Windows-1250, which not every platform's XML reader decodes; those are
// decoded here.
bool declaresCp1250(const QByteArray& description) {
  // Only the first 256 bytes are searched; the pattern is anchored at the start and allows leading
  // white space before "<?xml".
  static const QRegularExpression kDeclaration(
      QStringLiteral(
          R"(^\s*<\?xml[^>]*encoding\s*=\s*["']\s*(windows-1250|cp1250|cp-1250)\s*["'])"),
      QRegularExpression::CaseInsensitiveOption);
  // Latin-1 maps every byte to a character, so the ASCII declaration can always be matched
  // whatever the encoding.
  const QString head = QString::fromLatin1(description.left(256));
  return kDeclaration.match(head).hasMatch();
}

}  // namespace

void TGis_VelmoTilesLayer::SetMapDir(const QString& directory) {
  QString d = directory;
  FMapDir = CheckBackSlash(d);
}

void TGis_VelmoTilesLayer::StartReading(bool fast) {
  if (fast) {
    FastFreeAll();
  } else {
    FreeAll();
  }
  FProblems.clear();
  GetRect()->SetDoubleRect(
      {kEmptyLayerBound, kEmptyLayerBound, -kEmptyLayerBound, -kEmptyLayerBound});
}

void TGis_VelmoTilesLayer::Refuse(const QString& text) {
  FProblems.append(text);
  // Every problem is kept in FProblems, but only the first 20 are posted; ReadMapElement posts the
  // count of the rest.
  if (FProblems.size() <= kMaxPostedProblems) PostTextMsg(tm::Protocol, text, nullptr);
}

void TGis_VelmoTilesLayer::SetReadDefinition(bool fast) {
  const QString path = FMapDir + QStringLiteral("MapTiles.xml");
  QFile file(path);
  if (!file.exists()) {
    StartReading(fast);
    // A missing description sets only the error code and posts no protocol text.
    FError = kDescriptionMissing;
    return;
  }
  // Checked before opening, so an oversized file is never read.
  if (file.size() > kMaxDescriptionBytes) {
    StartReading(fast);
    FError = kDescriptionUnreadable;
    Refuse(path + QStringLiteral(": larger than %1 bytes").arg(kMaxDescriptionBytes));
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    StartReading(fast);
    FError = kDescriptionUnreadable;
    Refuse(path + QStringLiteral(": ") + file.errorString());
    return;
  }
  // What the file holds, and one byte more to notice a file that grew
  // beyond the limit meanwhile (asking for the limit would allocate it).
  const QByteArray bytes = file.read(std::min<qint64>(file.size(), kMaxDescriptionBytes) + 1);
  // The size is checked again there, on the bytes actually read.
  ReadDefinitionFrom(bytes, fast);
}

void TGis_VelmoTilesLayer::ReadDefinitionFrom(const QByteArray& description, bool fast) {
  StartReading(fast);
  // Catches a file that grew past the limit between the size check and the read, read as 8,388,609
  // bytes.
  if (description.size() > kMaxDescriptionBytes) {
    FError = kDescriptionUnreadable;
    Refuse(QStringLiteral("MapTiles.xml: larger than %1 bytes").arg(kMaxDescriptionBytes));
    return;
  }
  QDomDocument document;
  QString message;
  int line = 0;
  int column = 0;
  // Other encodings are left to QDomDocument's own handling of the bytes.
  const bool parsed = declaresCp1250(description)
                          ? document.setContent(fromCp1250(description), &message, &line, &column)
                          : document.setContent(description, &message, &line, &column);
  // A document without a root element is refused like one that did not parse.
  if (!parsed || document.documentElement().isNull()) {
    FError = kDescriptionUnreadable;
    Refuse(QStringLiteral("MapTiles.xml: not an XML document (line %1, column %2: %3)")
               .arg(line)
               .arg(column)
               .arg(message));
    return;
  }
  // The result is not needed here: ReadMapElement sets Error and the protocol texts itself.
  ReadMapElement(document.documentElement(), fast);
}

bool TGis_VelmoTilesLayer::ReadMapElement(const QDomElement& map, bool fast) {
  // Cleared again so that a map element read on its own, from a list of maps, also starts empty.
  StartReading(fast);
  FMapName = map.firstChildElement(QStringLiteral("name")).text();
  FExt = map.firstChildElement(QStringLiteral("ext")).text();
  // A refused extension refuses the whole map before any level is made; FExt is cleared so that no
  // tile name can be built with it.
  if (!isSafeExtension(FExt)) {
    FError = kDescriptionUnreadable;
    Refuse(QStringLiteral("MapTiles.xml: tile extension \"%1\" refused").arg(FExt.left(40)));
    FExt.clear();
    return false;
  }
  // Without a TileMatrixSet the element is null, the loop runs zero times, and the layer ends read
  // with no levels and Error kRead.
  const QDomElement set = map.firstChildElement(QStringLiteral("TileMatrixSet"));
  int number = 0;
  for (QDomElement e = set.firstChildElement(QStringLiteral("TileMatrix")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("TileMatrix"))) {
    // Counts every TileMatrix, left-out ones too, so a protocol text names the level's position in
    // the file.
    ++number;
    const QString id = e.firstChildElement(QStringLiteral("ID")).text();
    const auto refuse = [&](const QString& why) {
      Refuse(QStringLiteral("MapTiles.xml: level %1 (\"%2\") left out: %3")
                 .arg(number)
                 .arg(id.left(40), why));
    };
    // The ID becomes the prefix of every tile file name of the level.
    if (!IsSafeTileNamePart(id)) {
      refuse(QStringLiteral("its ID cannot stand in a file name"));
      continue;
    }
    const std::optional<int32_t> minX = readWhole(e, QStringLiteral("MinX"));
    const std::optional<int32_t> minY = readWhole(e, QStringLiteral("MinY"));
    const std::optional<int32_t> tileWidth = readWhole(e, QStringLiteral("TileWidth"));
    const std::optional<int32_t> tileHeight = readWhole(e, QStringLiteral("TileHeight"));
    const std::optional<int32_t> matrixWidth = readWhole(e, QStringLiteral("MatrixWidth"));
    const std::optional<int32_t> matrixHeight = readWhole(e, QStringLiteral("MatrixHeight"));
    const std::optional<double> overX = readOverlap(e, QStringLiteral("OverX"));
    const std::optional<double> overY = readOverlap(e, QStringLiteral("OverY"));
    if (!minX || !minY || !tileWidth || !tileHeight || !matrixWidth || !matrixHeight || !overX ||
        !overY) {
      refuse(QStringLiteral("a value is missing or not a number"));
      continue;
    }
    Owned<TGis_VelmoTilesMatrix> level = Create<TGis_VelmoTilesMatrix>();
    level->SetMatrix_ID(id);
    level->FTileWidth = *tileWidth;
    level->FTileHeight = *tileHeight;
    level->FOverX = *overX;
    level->FOverY = *overY;
    level->FMatrixWidth = *matrixWidth;
    level->FMatrixHeight = *matrixHeight;
    level->SetMinX(*minX);
    level->SetMinY(*minY);
    // The level is checked only once all its values and its extent are set. A level with a problem
    // is not added, and Owned frees it.
    level->SetExtentFromTiles();
    if (const QString problem = level->Problem(); !problem.isEmpty()) {
      refuse(problem);
      continue;
    }
    GetRect()->UpdateByRectangle(level->GetRect());
    // Ownership passes to the layer.
    AddElement(level.release());
  }
  // For example, 25 problems post the first 20 one by one, then "5 more levels left out".
  if (FProblems.size() > kMaxPostedProblems) {
    PostTextMsg(tm::Protocol,
                QStringLiteral("MapTiles.xml: %1 more levels left out")
                    .arg(FProblems.size() - kMaxPostedProblems),
                nullptr);
  }
  // Reached even when every level was left out: the reading succeeded, with no levels.
  FError = kRead;
  return true;
}

TGis_VelmoTilesMatrix* TGis_VelmoTilesLayer::GetLevel(int index) {
  if (index < 0 || index >= ElementsCount()) return nullptr;
  // Null both for an index out of range and for a child that is not a level.
  return dynamic_cast<TGis_VelmoTilesMatrix*>(Get(index));
}

QString TGis_VelmoTilesLayer::TileFileName(const TGis_VelmoTilesMatrix& level, int64_t column,
                                           int64_t row) const {
  // For example, MapDir "maps/", ID "P1", column 3, row 7 and Ext "png" give "maps/P1_3-7.png".
  return FMapDir + level.GetMatrix_ID() + u'_' + QString::number(column) + u'-' +
         QString::number(row) + u'.' + FExt;
}

VELMO_DEFINE_CLASS(TGis_VelmoTilesLayer, "e_TileLayer", b) {
  using L = TGis_VelmoTilesLayer;
  b.prop("MapName", &L::FMapName, &L::FMapName)
      .prop("Ext", &L::FExt, &L::FExt)
      .prop("MapDir", &L::GetMapDir, &L::SetMapDir)
      .prop("Error", &L::FError, &L::FError)
      .prop("ReadDefinition", nullptr, &L::SetReadDefinition)
      .never();
}

}  // namespace velmo
