#pragma once
// Entities with a bounding rectangle and a reference point placed relative
// to it: the base of every geometry, quadtree cell and drawable object.

#include "geometry/Coordinates.h"

#include "platform/Canvas.h"

namespace velmo {

class TRectEntity : public TOwnerEntity {
  VELMO_CLASS(TRectEntity, TOwnerEntity)

 public:
  TRectEntity() = default;
  explicit TRectEntity(const QString& name) : TOwnerEntity(name) {}

  int32_t FIndex = 0;  // free for the user of the class (a mark)

  virtual void SetMinX(double v);
  virtual void SetMinY(double v);
  // Writes a 3×3 grid code (1 = left-bottom … 9 = right-top); others ignored.
  virtual void SetRefPosition(int code);
  virtual TRectangle* GetRect();
  // The rectangle's bounds, or those of an empty one when there is none yet.
  virtual TDoubleRect BoundsIfAny();
  // The relative reference point, (0, 0) when there is none yet.
  virtual TDoubleCoord RelRefIfAny();
  // Adopts the rectangle (null: an empty one is created on the next access).
  virtual void SetRect(TRectangle* rect);
  virtual T2DCoordinate* GetRefCoordinate();
  virtual void SetRefCoordinate(T2DCoordinate* c);
  virtual bool IsOverRegionEx(double minX, double minY, double maxX, double maxY);
  virtual bool IsHit(const TCoordinate* c, double tolerance);
  virtual bool IsHitByXY(double x, double y, double tolerance);
  // Widens the rectangle by every child (it only grows).
  virtual void Update();
  virtual void ResetAndUpdate();

  // Reading the bounds creates nothing: the stored properties are read by
  // the walkers, which must not change the model.
  double MinX() { return BoundsIfAny().MinX; }
  double MinY() { return BoundsIfAny().MinY; }
  double MaxX() { return BoundsIfAny().MaxX; }
  double MaxY() { return BoundsIfAny().MaxY; }
  void SetMaxX(double v) { GetRect()->SetMaxX(v); }
  void SetMaxY(double v) { GetRect()->SetMaxY(v); }
  bool IsValid();
  // Width and height, with exactly 0 reported as 1e-5 so that divisions by
  // the size never divide by zero.
  double GetWidth();
  double GetHeight();
  void SetWidth(double v);
  void SetHeight(double v);
  double GetCenterX();
  double GetCenterY();
  double GetRefX();
  double GetRefY();
  void SetRefX(double v);
  void SetRefY(double v);
  double GetRelRefX() { return RelRefIfAny().X; }
  double GetRelRefY() { return RelRefIfAny().Y; }
  void SetRelRefX(double v);
  void SetRelRefY(double v);
  void SetRelRefCoords(double x, double y);
  double GetDeltaRefX();
  double GetDeltaRefY();
  void SetDeltaRefX(double v);
  void SetDeltaRefY(double v);
  void SetAbsRefX(double v);
  void SetAbsRefY(double v);
  QString GetHorizAllign();
  QString GetVertAllign();
  void SetHorizAllign(const QString& v);
  void SetVertAllign(const QString& v);
  int32_t GetRefPosition();
  void SetByDoubleRect(const TDoubleRect& r);
  void Move(double dx, double dy);
  void SetDeltaX(double dx) { Move(dx, 0); }
  void SetDeltaY(double dy) { Move(0, dy); }
  void UpdateRect(TElement* e);
  void AddAndUpdateRect(TElement* e);
  // Takes over a new element and answers it once held (null when refused).
  template <class T>
  T* AddAndUpdateRect(Owned<T> e) {
    UpdateRect(e.get());
    return AddElement(std::move(e));
  }
  void SetUpdateNoReset(bool update);
  bool IsInsideRegion(double minX, double minY, double maxX, double maxY);
  bool RegionIsInside(double minX, double minY, double maxX, double maxY);
  bool IsOverRegion(double minX, double minY, double maxX, double maxY);
  bool PointIsInside(double x, double y);
  // The intersection; all zeros when the rectangles only touch or are apart.
  TDoubleRect InterSectByRect(const TDoubleRect& r);
  double GetMaxLength();
  void Assign(const TElement* source);
  TDoubleRect GetDoubleRect() { return GetRect()->GetDoubleRect(); }

  int GetInstanceSize() override;
  Owned<TElement> CreateEnvelope() override;
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;

 protected:
  void BeforeDestruction() override;

 private:
  OwnedField<TRectangle> FRect;
  OwnedField<T2DCoordinate> FRefPosition;
};

enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
const EnumType& fontStyleEnum();

class TText : public TRectEntity {
  VELMO_CLASS(TText, TRectEntity)

 public:
  TText() = default;

  QString FText;
  double FOrientation = 0;
  uint32_t FColor = 0xFF000000;
  QString FFontName;
  uint32_t FFontStyle = 0;  // bit set of TFontStyle
  uint8_t FCharSet = 0;

  // The family name and the bold and italic style of a font (underline and
  // strike-out, which the font does not carry, stay as they are).
  void SetFont(const platform::Font& font);
  // Keeps the reference point: the text grows away from it.
  void Update() override;
  Owned<TElement> CreateEnvelope() override;
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;
};

enum class TPenStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Custom };
enum class TBrushStyle : uint8_t { None, Solid, Gradient, Bitmap, Resource };
const EnumType& penStyleEnum();
const EnumType& brushStyleEnum();

class TDrawRectangle : public TRectEntity {
  VELMO_CLASS(TDrawRectangle, TRectEntity)

 public:
  TDrawRectangle() = default;

  double FPenWidth = 1;
  uint32_t FPenColor = 0xFF000000;
  TPenStyle FPenStyle = TPenStyle::Solid;
  uint32_t FBrushColor = 0xFFFFFFFF;
  TBrushStyle FBrushStyle = TBrushStyle::None;

  Owned<TElement> CreateEnvelope() override;
};

// Holds a selected entity without owning it.
class TSelectedElement : public TRectEntity {
  VELMO_CLASS(TSelectedElement, TRectEntity)

 public:
  TSelectedElement() = default;
  TRectEntity* Sel() const { return FSel.get(); }
  void SetSel(TRectEntity* e) { FSel = e; }
  QString GetSelectName() const;

 private:
  WeakRef<TRectEntity> FSel;
};

}  // namespace velmo
