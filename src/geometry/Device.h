#pragma once
// The drawing device: turns shapes in model coordinates into calls on a 2-D
// canvas. It owns a page and a page projection, converts vertices to whole
// pixels, drops repeated pixels, clips polygons against the visible part of
// the page and hands the result to the canvas as paths.

#include "geometry/Geometry.h"
#include "geometry/PolygonClipper.h"
#include "geometry/Projection.h"

#include "platform/Canvas.h"

#include <memory>
#include <span>
#include <vector>

namespace velmo {

// Shapes with more vertices than this are not drawn (their pixel buffer
// would outgrow eight times 312 500 bytes).
inline constexpr int kMaxDrawnVertices = 312'500;
// Pixel coordinates handed to the label placer are held to this range.
inline constexpr int32_t kFillBufferLimit = 32'000;

// The pixel ring of one shape on its way to the canvas. Its own rectangle is
// the visible model region.
class TBorderBuffer : public TRectangle {
  VELMO_CLASS(TBorderBuffer, TRectangle)

 public:
  TBorderBuffer() = default;

  int32_t FPointNo = 0;     // points in the buffer
  TPageRect FClipRect;      // the page clip rectangle
  int32_t FMinPointNo = 0;  // fewest points worth drawing; 3 when 0
  int32_t FBufferSize = 0;  // eight times the vertex count
  std::vector<TPagePoint> FBuffer;

  TProjection* GetProjection() const { return FProjection.get(); }
  void SetProjection(TProjection* projection) { FProjection = projection; }
  TRectEntity* GetRectEntity() const { return FRectEntity.get(); }
  void SetRectEntity(TRectEntity* shape) { FRectEntity = shape; }
  int32_t GetMinPointNo() const { return FMinPointNo == 0 ? 3 : FMinPointNo; }

  // The pixels of the vertices (every T2DCoordinate child of the shape, or
  // the given points), each pixel equal to the previous one kept skipped
  // and vertices that are not finite left out. False, with an empty buffer,
  // when there are too many vertices or fewer pixels than the minimum.
  bool SetEntity(TRectEntity* shape);
  bool SetVertices(std::span<const TDoubleCoord> vertices);
  // Clips the buffer with the clip rectangle when some point lies beyond it.
  void ClipIt();
  // The buffer as a path of one ring (created on first use, owned).
  const platform::Path& GetPath();

 private:
  bool Finish(int vertexCount);

  WeakRef<TProjection> FProjection;
  WeakRef<TRectEntity> FRectEntity;
  std::unique_ptr<platform::Path> FPath;
  std::unique_ptr<TOrezavacPloch> FClipper;
};

class TDevice : public TOwnerEntity {
  VELMO_CLASS(TDevice, TOwnerEntity)

 public:
  // Creates its page and projection as children; opacity 1.
  TDevice();

  float FOpacity = 1.0F;  // 0..1
  uint8_t FANWCS = 0;     // coordinate-system tag, not interpreted here
  bool FVisible = false;

  T_Page* GetPage() const { return FPage.get(); }
  TPageProjection* GetProjection() const { return FProjection.get(); }
  float GetOpacity() const { return FOpacity; }
  void SetOpacity(float opacity) { FOpacity = opacity; }

  // ---- virtual operations, in slot order; the base does nothing ----
  virtual platform::Brush GetBrush();
  virtual platform::Font GetFont();
  virtual platform::Stroke GetPen();
  virtual uint32_t GetPixel(int32_t x, int32_t y);
  virtual void SetBrush(const platform::Brush& brush);
  virtual void SetFont(const platform::Font& font);
  virtual void SetPen(const platform::Stroke& pen);
  // Metres of the model.
  virtual void SetPenWidth(double width);
  virtual void SetPixel(int32_t x, int32_t y, uint32_t color);
  virtual void SetVisible(bool visible) = 0;
  virtual void SetCaption(const QString& caption);
  virtual uint32_t GetTextColor();
  virtual void SetTextColor(uint32_t color);
  virtual void Clear() = 0;
  virtual void TransparencyBegin();
  virtual void TransparencyEnd();
  virtual void FillRect(const TDoubleRect& rect);
  virtual void FrameRect(const TDoubleRect& rect);
  virtual void WriteText(const QString& text) = 0;
  virtual void WriteLnText(const QString& text) = 0;
  virtual void BeginScene();
  virtual void EndScene();
  virtual void SetTextOrientation(double orientation);
  virtual void LineTo(double x, double y);
  virtual void MoveTo(double x, double y);
  virtual void LineToDevice(int32_t x, int32_t y);
  virtual void MoveToDevice(int32_t x, int32_t y);
  // The rings of an area with holes, concatenated, with their lengths;
  // false when the outer ring comes out empty.
  virtual bool PrepareForPolyPolygon(TRectEntity* area);
  virtual void PolygonsToPath(std::span<const TPagePoint> points, std::span<const int32_t> lengths,
                              platform::Path& path);
  virtual void Polygons(std::span<const TPagePoint> points, std::span<const int32_t> lengths);
  virtual void Polyline(TRectEntity* shape);
  virtual void Polygon(TRectEntity* shape);
  virtual void PolyPolygon(TRectEntity* area);
  virtual void Rectangle(double x1, double y1, double x2, double y2);
  virtual void TextOut(double x, double y, const QString& text);
  virtual void TextOutDevice(int32_t x, int32_t y, const QString& text);
  virtual int32_t TextHeight(const QString& text);
  virtual int32_t TextWidth(const QString& text);
  virtual double TextModelHeight(const QString& text);
  virtual double TextModelWidth(const QString& text);
  virtual void Draw(double x, double y, const platform::Bitmap& bitmap);
  virtual void StretchDraw(double x, double y, double w, double h, const platform::Bitmap& bitmap);
  virtual void DrawDevice(int32_t x, int32_t y, const platform::Bitmap& bitmap);
  virtual void StretchDrawDevice(int32_t x, int32_t y, int32_t w, int32_t h,
                                 const platform::Bitmap& bitmap);
  virtual void Reset() = 0;
  virtual void Close();
  virtual void Adjust() = 0;
  virtual void SetupPage() = 0;

  // "ADJUST", "CLEAR", "CLOSE" or "RESET" in any letter case; a failure is
  // shown to the user with the device's name.
  void DoAction(const QString& action);
  // The page's size in metres of the surface (0 without a page).
  double GetRealWidth() const;
  double GetRealHeight() const;

  // Rotation by the projection's angle about its rotation centre: clockwise
  // in, anticlockwise out. Nothing when the angle is 0.
  TDoubleCoord TransformIn(double x, double y) const;
  TDoubleCoord TransformOut(double x, double y) const;

 protected:
  // The page and projection, created when missing (the device keeps them
  // as children).
  T_Page* EnsurePage();
  TPageProjection* EnsureProjection();

 private:
  WeakRef<T_Page> FPage;
  WeakRef<TPageProjection> FProjection;
};

class TCanvasDevice : public TDevice {
  VELMO_CLASS(TCanvasDevice, TDevice)

 public:
  TCanvasDevice() = default;

  bool FNoPageSetup = false;
  double FOrientation = 0.0;  // text orientation, not used
  int32_t ox = 0;             // pen position in pixels
  int32_t oy = 0;

  platform::Canvas* GetCanvas() const { return FCanvas; }
  // Not owned. Sets the page up for the canvas unless FNoPageSetup.
  virtual void SetCanvas(platform::Canvas* canvas);

  platform::Brush GetBrush() override;
  platform::Font GetFont() override;
  platform::Stroke GetPen() override;
  void SetBrush(const platform::Brush& brush) override;
  void SetFont(const platform::Font& font) override;
  void SetPen(const platform::Stroke& pen) override;
  // Thickness GetPageLengthHoriz1 (width), at least 1 pixel.
  void SetPenWidth(double width) override;
  void SetVisible(bool visible) override { FVisible = visible; }
  // The fill colour.
  uint32_t GetTextColor() override;
  void SetTextColor(uint32_t color) override;
  // The clip region (when the page clips) or the whole canvas, to the
  // page's colour.
  void Clear() override;
  void Reset() override { Clear(); }
  // Sets the page up for the canvas again (after it changed size).
  void Adjust() override;
  // Page (0, 0, canvas width, canvas height), clip region the same, 5333
  // pixels per metre; the projection keeps its centre and scale.
  void SetupPage() override;
  void WriteText(const QString&) override {}
  void WriteLnText(const QString&) override {}
  void BeginScene() override;
  void EndScene() override;
  void FillRect(const TDoubleRect& rect) override;
  void FrameRect(const TDoubleRect& rect) override;
  void MoveTo(double x, double y) override;
  // Clipped against the clip region when the page clips; opacity 1. The
  // pen moves to the end even when nothing is drawn.
  void LineTo(double x, double y) override;
  void LineToDevice(int32_t x, int32_t y) override;
  void MoveToDevice(int32_t x, int32_t y) override;
  bool PrepareForPolyPolygon(TRectEntity* area) override;
  void PolygonsToPath(std::span<const TPagePoint> points, std::span<const int32_t> lengths,
                      platform::Path& path) override;
  void Polygons(std::span<const TPagePoint> points, std::span<const int32_t> lengths) override;
  void Polyline(TRectEntity* shape) override;
  void Polygon(TRectEntity* shape) override;
  void PolyPolygon(TRectEntity* area) override;
  void Rectangle(double x1, double y1, double x2, double y2) override;
  int32_t TextHeight(const QString& text) override;
  int32_t TextWidth(const QString& text) override;
  double TextModelHeight(const QString& text) override;
  double TextModelWidth(const QString& text) override;
  void Draw(double x, double y, const platform::Bitmap& bitmap) override;
  void StretchDraw(double x, double y, double w, double h, const platform::Bitmap& bitmap) override;
  void DrawDevice(int32_t x, int32_t y, const platform::Bitmap& bitmap) override;
  void StretchDrawDevice(int32_t x, int32_t y, int32_t w, int32_t h,
                         const platform::Bitmap& bitmap) override;

  // The pixels of a shape's T2DCoordinate children, each held to
  // -32000..32000, repeated pixels dropped (for the label placer). Empty
  // for a shape of about 312 500 vertices or more.
  void FillBuffer(TRectEntity* shape, std::vector<TPagePoint>& buffer);
  // The same for vertices given as coordinates.
  void FillBuffer(std::span<const TDoubleCoord> vertices, std::vector<TPagePoint>& buffer);

  // The rings PrepareForPolyPolygon built last.
  std::span<const TPagePoint> PreparedPoints() const { return FRingPoints; }
  std::span<const int32_t> PreparedLengths() const { return FRingLengths; }

 protected:
  // Steps of Polyline and Polygon: the shape's pixel ring, rotated, pixels
  // de-duplicated and clipped; false when nothing is left to draw.
  bool BuildRing(TRectEntity* shape, int minPoints);
  TBorderBuffer& Buffer();

 private:
  platform::Canvas* FCanvas = nullptr;
  Owned<TBorderBuffer> FBorderBuffer;
  std::vector<TDoubleCoord> FRotated;
  std::vector<TPagePoint> FRingPoints;
  std::vector<int32_t> FRingLengths;
  platform::Path FPath;
};

}  // namespace velmo
