#pragma once
// The page projection: model coordinates (metres, X east, Y north) to the
// pixels of a drawing surface (X right, Y down) and back. A projection is a
// centre in the model, a scale number (5000 for 1:5000) and a page, a pixel
// rectangle with a resolution in pixels per metre of the surface.
//
// Every pixel value that becomes an integer goes through PixelOf: clamped to
// the 32-bit range, rounded half to even, NaN as 0. Multipliers are never
// infinite or NaN: a page without resolution gives multipliers of 0, and the
// conversions then answer 0 as they do for a projection of scale 0.

#include "geometry/Coordinates.h"
#include "geometry/PlaneAlgorithms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmo {

// The integer pixel of a page coordinate: clamped to the 32-bit range, then
// rounded half to even; NaN gives 0.
inline int32_t PixelOf(double v) {
  if (std::isnan(v)) return 0;
  const double clamped = std::clamp(v, -2147483648.0, 2147483647.0);
  // Adding and taking away 1.5 * 2^52 rounds to an integer in the default
  // rounding mode (half to even), without a library call on any CPU.
  constexpr double kRound = 6755399441055744.0;
  return static_cast<int32_t>((clamped + kRound) - kRound);
}

struct TIntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const TIntRect&, const TIntRect&) = default;
};

struct TFloatPoint {
  float X = 0.0F;
  float Y = 0.0F;
  friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

class T_Page : public TOwnerElement {
  VELMO_CLASS(T_Page, TOwnerElement)

 public:
  T_Page() = default;

  uint16_t FHandler = 0;         // free handle number, not interpreted
  uint32_t FColor = 0xFFFFFFFF;  // background (ARGB), used by the device's Clear
  TDoubleCoord FResolution;      // pixels per metre: X horizontal, Y vertical
  TIntRect FRect;                // the page in pixels
  TPageRect FClipRegion;         // the part of the page that is drawn
  bool FClipping = false;
  bool FCenterToClipRegion = false;

  // Right - left and bottom - top, saturated to the 32-bit range.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  double GetHRes() const { return FResolution.X; }
  double GetVRes() const { return FResolution.Y; }

  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetRectPoints(TPagePoint topLeft, TPagePoint bottomRight);
  void SetResolution(double x, double y);
  void SetClipRegion(const TPageRect& region);
  void SetColor(uint32_t color) { FColor = color; }
  // Colour, clip region, both flags, rectangle and resolution.
  void Assign(const T_Page& source);

  // The old variant's 56 raw bytes: handler, padding, colour, resolution,
  // rectangle, clip region (the flags are not stored).
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;
};

class TProjection : public TOwnerElement {
  VELMO_CLASS(TProjection, TOwnerElement)

 public:
  TProjection() = default;

  double FAngle = 0.0;  // radians; applied by the drawing device, never here
  double FRotateCenter_X = 0.0;
  double FRotateCenter_Y = 0.0;
  TDoubleCoord FCenterPoint;
  double FScale = 0.0;
  double FVirtualScale = 0.0;
  double MultX = 0.0;  // metres of model per horizontal pixel
  double MultY = 0.0;  // metres of model per vertical pixel
  double UniMult = 0.0;
  double AddX = 0.0;  // model coordinates of pixel (0, 0)
  double AddY = 0.0;

  // The page the projection works on; a plain projection has none.
  virtual T_Page* GetPage() const { return nullptr; }

  // The core of every setter: stores centre, scale and page and recomputes
  // the multipliers and offsets. Without a page the multipliers stay as
  // they are and the centre lies at pixel (0, 0). A centre or scale that is
  // not finite leaves the projection unchanged.
  void ChangeProjection(TDoubleCoord centre, double scale, T_Page* page);
  // Keeps the current page.
  void ChangeProjection(double x, double y, double scale);
  void ChangeProjection(double x, double y, double scale, T_Page* page);
  // Scale 1, the model origin at the page's bottom-left corner.
  void ChangeProjectionSimple(T_Page* page);
  // Sets the page (when given) and fits the rectangle (SetModelView).
  void ChangeProjectionByRect(double x1, double y1, double x2, double y2, T_Page* page = nullptr);
  void ChangeProjectionByRectangle(TRectangle* rect);

  void SetCenterX(double x);
  void SetCenterY(double y);
  void SetCenterPoint(TDoubleCoord centre);
  void SetScale(double scale);
  void SetPage(T_Page* page);
  double GetCenterX() const { return FCenterPoint.X; }
  double GetCenterY() const { return FCenterPoint.Y; }
  double GetScale() const { return FScale; }
  // The rotation centre becomes the current centre while it is (0, 0).
  void SetAngle(double angle);
  // 0 reads (and is stored) as 5000.
  double GetVirtualScale();
  void SetVirtualScale(double v) { FVirtualScale = v; }
  // False for the centre (0, 0); otherwise 0 < scale < 1e30.
  bool IsOK() const;

  // ---- page to model ----
  double GetModelX(double px) const { return MultX * px + AddX; }
  double GetModelY(double py) const { return AddY - MultY * py; }
  TDoubleCoord GetModelPoint(double px, double py) const { return {GetModelX(px), GetModelY(py)}; }
  // A new coordinate element (owned by the caller).
  T2DCoordinate* GetModelPointElement(double px, double py) const;

  // ---- model to page ----
  // (0, 0) when a multiplier is 0.
  TFloatPoint GetPagePoint(double x, double y) const;
  // Rounded to whole pixels (PixelOf); 0 when the multiplier is 0.
  int32_t GetPageX(double x) const { return MultX == 0.0 ? 0 : PixelOf((x - AddX) / MultX); }
  int32_t GetPageY(double y) const { return MultY == 0.0 ? 0 : PixelOf((AddY - y) / MultY); }
  // Top-left from (minX, maxY), bottom-right from (maxX, minY).
  TPageRect GetPageRect(double minX, double minY, double maxX, double maxY) const;
  // From the model point of (left, bottom) to that of (right, top).
  TDoubleRect GetModelRect(double left, double top, double right, double bottom) const;

  // ---- lengths (rounded to whole pixels; 0 when the multiplier is 0) ----
  int32_t GetPageLength(double length) const;
  int32_t GetPageLengthHoriz1(double length) const;
  int32_t GetPageLengthVert1(double length) const;
  double GetModelLength(double pixels) const { return pixels * UniMult; }
  double GetModelLengthHoriz(double pixels) const { return pixels * MultX; }
  double GetModelLengthVert(double pixels) const { return pixels * MultY; }
  double GetModelArea(double w, double h) const { return w * MultX * h * MultY; }

  // ---- views ----
  // The model rectangle of the page rectangle (the centre without a page).
  TDoubleRect GetModelView() const;
  // That of the clip region when the page clips.
  TDoubleRect GetClipModelView() const;
  // Fits the rectangle into the page: the larger of the two scales, the
  // rectangle's centre. Nothing changes when it cannot be done (no page, a
  // page of zero size or resolution, a rectangle that is not finite).
  void SetModelView(const TDoubleRect& rect);
  // The page's clip region becomes the page rectangle of the model rectangle.
  void SetClipModelView(const TDoubleRect& rect);

  // Centre, scale, virtual scale and the five multipliers.
  void Assign(const TProjection& source);

  // The old variant's 64 raw bytes: centre X, centre Y, scale, virtual
  // scale, MultX, MultY, UniMult, AddX. AddY is not stored, so both
  // offsets are recomputed on loading as without a page (the centre at
  // pixel (0, 0)) until a page is set.
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;

 protected:
  // Where a projection with a page keeps it.
  virtual void StorePage(T_Page*) {}
};

class TPageProjection : public TProjection {
  VELMO_CLASS(TPageProjection, TProjection)

 public:
  TPageProjection() = default;

  T_Page* GetPage() const override { return FPage.get(); }

  // After the projection's payload the number of its page (-1 for none);
  // loading finds it among the elements read so far and sets it.
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;

 protected:
  void StorePage(T_Page* page) override { FPage = page; }

 private:
  // Not owned: the page's owner holds it as a child.
  WeakRef<T_Page> FPage;
};

}  // namespace velmo
