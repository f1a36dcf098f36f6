/*
 * Computes a tile pyramid level's tile size and extent in model units, and checks whether a level
 * can be walked by returning a message for the first problem found, or an empty text when there is
 * none. Set and limits containers hand out typed children by index and return null outside the
 * range. A set link keeps weak references to its matrix set and limits: whenever the cached
 * element is gone or no longer a child, it finds it again among its own children, and it replaces
 * an element by freeing the old child and adding the new one. The class tables register each
 * type's stored properties.
 */
#include "mapservices/TileMatrix.h"

#include "framework/ClassBuilder.h"

#include <cmath>

namespace velmo {

namespace {

// NaN and both infinities fail std::isfinite, and zero fails the comparison, so only finite values
// above zero pass.
bool positiveFinite(double v) {
  return std::isfinite(v) && v > 0.0;
}

}  // namespace

// ---- TGis_VelmoTilesMatrix ----------------------------------------------------------

double TGis_VelmoTilesMatrix::ModelTileWidth() const {
  // Server matrices give the tile size in pixels, so it is scaled by the denominator and the
  // standard pixel. For example, 256 px at scale 10000 gives 256 × 10000 × 0.00028 = 716.8 model
  // units. Tile sets already store model units.
  return FWMTS ? FTileWidth * FScale * kStandardPixelSize : FTileWidth;
}

double TGis_VelmoTilesMatrix::ModelTileHeight() const {
  return FWMTS ? FTileHeight * FScale * kStandardPixelSize : FTileHeight;
}

// Uses the raw tile size, so it only fits levels whose tiles are measured in model units. With n
// tiles overlapping by o, the n-1 overlaps are taken off once. For example, 4 columns of width 100
// with overlap 10 start at 0, 90, 180 and 270 and end at 370 = 4×100 − 3×10.
void TGis_VelmoTilesMatrix::SetExtentFromTiles() {
  const double minX = MinX();
  const double minY = MinY();
  SetMaxX(minX + FMatrixWidth * FTileWidth - (FMatrixWidth - 1.0) * FOverX);
  SetMaxY(minY + FMatrixHeight * FTileHeight - (FMatrixHeight - 1.0) * FOverY);
}

// The checks run in order and the first failure wins. The raw sizes and counts come first, so the
// model sizes, overlaps and steps are only derived from values already known to be positive. A
// zero size or count, such as IntOrZero yields for unreadable input, is reported here.
QString TGis_VelmoTilesMatrix::Problem() {
  if (FWMTS && !positiveFinite(FScale)) {
    return QStringLiteral("scale %1 is not a positive number").arg(FScale);
  }
  if (!positiveFinite(FTileWidth) || !positiveFinite(FTileHeight)) {
    return QStringLiteral("tile size %1 x %2 is not positive").arg(FTileWidth).arg(FTileHeight);
  }
  if (FMatrixWidth <= 0 || FMatrixHeight <= 0) {
    return QStringLiteral("%1 columns and %2 rows").arg(FMatrixWidth).arg(FMatrixHeight);
  }
  const double w = ModelTileWidth();
  const double h = ModelTileHeight();
  if (!positiveFinite(w) || !positiveFinite(h)) {
    return QStringLiteral("tile size in the model is not a positive number");
  }
  if (!std::isfinite(FOverX) || FOverX < 0.0 || FOverX >= w) {
    return QStringLiteral("overlap %1 is not between 0 and the tile width %2").arg(FOverX).arg(w);
  }
  if (!std::isfinite(FOverY) || FOverY < 0.0 || FOverY >= h) {
    return QStringLiteral("overlap %1 is not between 0 and the tile height %2").arg(FOverY).arg(h);
  }
  // The overlap checks already keep the steps above zero. This also catches a difference that
  // still comes out as zero or below when the numbers are very large.
  if (!positiveFinite(StepX()) || !positiveFinite(StepY())) {
    return QStringLiteral("tiles do not advance");
  }
  const double minX = MinX();
  const double minY = MinY();
  const double maxX = MaxX();
  const double maxY = MaxY();
  // Bounds at or beyond kEmptyBound are rejected just like non-finite ones, and the rectangle must
  // have positive width and height.
  if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
      !std::isfinite(maxY) || std::fabs(minX) >= kEmptyBound || std::fabs(minY) >= kEmptyBound ||
      std::fabs(maxX) >= kEmptyBound || std::fabs(maxY) >= kEmptyBound || maxX <= minX ||
      maxY <= minY) {
    return QStringLiteral("the extent is not a finite rectangle");
  }
  return {};
}

// ---- sets, links, limits --------------------------------------------------------------

TGis_VelmoTilesMatrix* TGis_VelmoTilesMatrixSet::GetTileMatrix(int index) {
  // The bounds are checked before Get is called, and a child of another class also yields null
  // through the cast.
  if (index < 0 || index >= ElementsCount()) return nullptr;
  return dynamic_cast<TGis_VelmoTilesMatrix*>(Get(index));
}

TGis_VelmoTilesMatrixLimits* TGis_VelmoTilesMatrixSetLimits::GetTileMatrixLimits(int index) {
  if (index < 0 || index >= ElementsCount()) return nullptr;
  return dynamic_cast<TGis_VelmoTilesMatrixLimits*>(Get(index));
}

// The cached pointer is used only while it is still one of this link's children. Otherwise the
// first child of class T is looked up and stored, and a null result is stored as well.
template <class T>
T* TGis_VelmoTilesMatrixSetLink::FindField(WeakRef<T>& field) {
  T* current = field.get();
  if (current != nullptr && IndexOf(current) >= 0) return current;
  current = dynamic_cast<T*>(FindElementClass(T::staticClass()));
  field = current;
  return current;
}

// Setting the current element does nothing. Setting null frees the old element and leaves the
// field empty. A new element is added as a child only when it is not one already, so it is never
// listed twice.
template <class T>
void TGis_VelmoTilesMatrixSetLink::ExchangeField(WeakRef<T>& field, T* element) {
  T* old = FindField(field);
  if (old == element) return;
  // Another list (the list of sets) may still hold the old one; freeing
  // here only unlinks it then.
  if (old != nullptr) FreeElement(old);
  if (element != nullptr && IndexOf(element) < 0) AddElement(element);
  field = element;
}

TGis_VelmoTilesMatrixSet* TGis_VelmoTilesMatrixSetLink::GetMatrixSet() {
  return FindField(FMatrixSet);
}

void TGis_VelmoTilesMatrixSetLink::SetMatrixSet(TGis_VelmoTilesMatrixSet* set) {
  ExchangeField(FMatrixSet, set);
}

TGis_VelmoTilesMatrixSetLimits* TGis_VelmoTilesMatrixSetLink::GetLimits() {
  return FindField(FLimits);
}

void TGis_VelmoTilesMatrixSetLink::SetLimits(TGis_VelmoTilesMatrixSetLimits* limits) {
  ExchangeField(FLimits, limits);
}

// The length and every test count UTF-16 code units. A surrogate pair therefore counts as two
// characters toward the 255 limit and passes the character tests.
bool IsSafeTileNamePart(const QString& part) {
  if (part.isEmpty() || part.size() > 255) return false;
  if (part == u"." || part == u"..") return false;
  for (const QChar c : part) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':') return false;
  }
  return true;
}

// ---- class tables -------------------------------------------------------------------

VELMO_DEFINE_CLASS(TGis_VelmoTilesMatrix, "e_TileLayer", b) {
  using M = TGis_VelmoTilesMatrix;
  // Matrix_ID goes through the accessor pair, so the stored identifier and the element's name are
  // always one value.
  b.prop("Matrix_ID", &M::GetMatrix_ID, &M::SetMatrix_ID)
      .prop("Scale", &M::FScale, &M::FScale)
      .prop("TileWidth", &M::FTileWidth, &M::FTileWidth)
      .prop("TileHeight", &M::FTileHeight, &M::FTileHeight)
      .prop("OverX", &M::FOverX, &M::FOverX)
      .prop("OverY", &M::FOverY, &M::FOverY)
      .prop("MatrixWidth", &M::FMatrixWidth, &M::FMatrixWidth)
      .prop("MatrixHeight", &M::FMatrixHeight, &M::FMatrixHeight)
      .prop("WMTS", &M::FWMTS, &M::FWMTS);
}

VELMO_DEFINE_CLASS(TGis_VelmoTilesMatrixSet, "e_TileLayer", b) {
  using S = TGis_VelmoTilesMatrixSet;
  b.prop("TileMatrixSet_ID", &S::FTileMatrixSet_ID, &S::FTileMatrixSet_ID)
      .prop("WMTS", &S::FWMTS, &S::FWMTS)
      .prop("EPSG", &S::FEPSG, &S::FEPSG);
}

VELMO_DEFINE_CLASS(TGis_VelmoTilesMatrixSetLink, "e_TileLayer", b) {
  using L = TGis_VelmoTilesMatrixSetLink;
  b.prop("MatrixSet", &L::GetMatrixSet, &L::SetMatrixSet)
      .never()
      .prop("Limits", &L::GetLimits, &L::SetLimits)
      .never();
}

VELMO_DEFINE_CLASS(TGis_VelmoTilesMatrixSetLimits, "e_TileLayer", b) {}

VELMO_DEFINE_CLASS(TGis_VelmoTilesMatrixLimits, "e_TileLayer", b) {
  using L = TGis_VelmoTilesMatrixLimits;
  b.prop("MinTileRow", &L::FMinTileRow, &L::FMinTileRow)
      .prop("MaxTileRow", &L::FMaxTileRow, &L::FMaxTileRow)
      .prop("MinTileCol", &L::FMinTileCol, &L::FMinTileCol)
      .prop("MaxTileCol", &L::FMaxTileCol, &L::FMaxTileCol);
}

}  // namespace velmo
