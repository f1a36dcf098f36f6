#pragma once
// Coordinate and rectangle elements: the smallest spatial building blocks.
// All values are plane coordinates in metres of the national grid (both axes
// negated, so real data is negative); nothing here knows about units.

#include "framework/Element.h"
#include "geometry/GeoTypes.h"

namespace velmo {

// The empty rectangle's bounds: Min = (1e30, 1e30), Max = (-1e30, -1e30).
inline constexpr double kEmptyBound = 1e30;

class TCoordinate : public TElement {
  VELMO_CLASS(TCoordinate, TElement)

 public:
  // The coordinate-system tag, copied along, never interpreted here. It
  // lives in the object's spare byte: a vertex is two doubles and nothing
  // more.
  uint8_t GetCS() const { return spareByte(); }
  void SetCS(uint8_t cs) { setSpareByte(cs); }

  virtual double GetX() const { return -1; }
  virtual double GetY() const { return -1; }
  virtual double GetZ() const { return -1; }
  virtual void SetX(double) {}
  virtual void SetY(double) {}
  virtual void SetZ(double) {}
  // A new element of the same class with X, Y, Z and CS copied.
  virtual TCoordinate* CreateDuplicate() const;
  virtual TDoubleRect GetRegion() const;

  TDoubleCoord AsDoubleCoord() const { return {GetX(), GetY()}; }
  Owned<TElement> CreateEnvelope() override;
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;

 protected:
  TCoordinate() = default;
};

class T2DCoordinate : public TCoordinate {
  VELMO_CLASS(T2DCoordinate, TCoordinate)

 public:
  T2DCoordinate() = default;
  T2DCoordinate(double x, double y) : FX(x), FY(y) {}

  double FX = 0;
  double FY = 0;

  double GetX() const override { return FX; }
  double GetY() const override { return FY; }
  void SetX(double x) override { FX = x; }
  void SetY(double y) override { FY = y; }
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;
};

class T3DCoordinate : public T2DCoordinate {
  VELMO_CLASS(T3DCoordinate, T2DCoordinate)

 public:
  T3DCoordinate() = default;
  T3DCoordinate(double x, double y, double z) : T2DCoordinate(x, y), FZ(z) {}

  double FZ = 0;

  double GetZ() const override { return FZ; }
  void SetZ(double z) override { FZ = z; }
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;
};

// Ordered corners, neither of them an empty rectangle's sentinel.
bool IsValidBounds(const TDoubleRect& r);

// An axis-parallel rectangle; a new one is empty (and invalid).
class TRectangle : public TElement {
  VELMO_CLASS(TRectangle, TElement)

 public:
  TRectangle() = default;
  explicit TRectangle(const TDoubleRect& r);

  // The corner elements, created on first access.
  T2DCoordinate* GetMin();
  T2DCoordinate* GetMax();
  // Replace a corner (the old one is freed), then Sort.
  void SetMin(T2DCoordinate* corner);
  void SetMax(T2DCoordinate* corner);

  double MinX() const { return min_ ? min_->FX : kEmptyBound; }
  double MinY() const { return min_ ? min_->FY : kEmptyBound; }
  double MaxX() const { return max_ ? max_->FX : -kEmptyBound; }
  double MaxY() const { return max_ ? max_->FY : -kEmptyBound; }
  void SetMinX(double v) { GetMin()->FX = v; }
  void SetMinY(double v) { GetMin()->FY = v; }
  void SetMaxX(double v) { GetMax()->FX = v; }
  void SetMaxY(double v) { GetMax()->FY = v; }

  void Reset();
  void Sort();
  void UpdateByXY(double x, double y);
  void UpdateByCoordinate(const TCoordinate* c);
  void UpdateByDoubleRect(const TDoubleRect& r);
  // Only a valid rectangle widens this one.
  void UpdateByRectangle(const TRectangle* r);
  bool IsValid() const;
  double GetWidth() const { return MaxX() - MinX(); }
  double GetHeight() const { return MaxY() - MinY(); }
  void SetWidth(double v) { SetMaxX(MinX() + v); }
  void SetHeight(double v) { SetMaxY(MinY() + v); }
  double Dimension() const;
  TDoubleCoord GetCenter() const;
  void Grow(double dx, double dy);
  void GrowbyKoef(double k);
  void Move(double dx, double dy);
  bool IsOverlap(const TRectangle* r) const;
  // The bounds widened by 10 on every side.
  TDoubleRect AsDoubleRect() const;
  TDoubleRect GetDoubleRect() const { return {MinX(), MinY(), MaxX(), MaxY()}; }
  void SetDoubleRect(const TDoubleRect& r);
  void Assign(const TElement* source);
  virtual TRectangle* CreateDuplicate() const;

  int GetInstanceSize() override;
  Owned<TElement> CreateEnvelope() override;
  void Load(OldStreamReader& reader, std::span<TElement* const> index) override;
  void Save(OldStreamWriter& writer) override;

 protected:
  void BeforeDestruction() override;

 private:
  OwnedField<T2DCoordinate> min_;
  OwnedField<T2DCoordinate> max_;
};

}  // namespace velmo
