#pragma once
// The small catalogue of coordinate systems and the world that holds it with
// the system colour palette. ICS, the internal coordinate system, is the
// model's: S-JTSK in the orientation of EPSG:5514 (both axes negated).

#include "framework/Tool.h"  // World.h needs TTechnology complete
#include "framework/World.h"
#include "geometry/Coordinates.h"
#include "geometry/Palette.h"

namespace velmo {

struct TXYZ {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  friend bool operator==(const TXYZ&, const TXYZ&) = default;
};

class TWCS : public TElement {
  VELMO_CLASS(TWCS, TElement)

 public:
  TWCS() = default;

  // The system's number (1 S-JTSK, 2 Gauss-Krüger); kept apart from the
  // element identifier.
  uint8_t FWcsID = 0;
  QString FCoord1Name;
  QString FCoord2Name;
  QString FCoord3Name;

  // ---- virtual operations, in slot order ----
  virtual uint8_t GetID() const { return FWcsID; }
  virtual void SetID(uint8_t id) { FWcsID = id; }
  virtual QString GetCoord1Name() const { return FCoord1Name; }
  virtual QString GetCoord2Name() const { return FCoord2Name; }
  virtual QString GetCoord3Name() const { return FCoord3Name; }
  virtual void SetCoord1Name(const QString& name) { FCoord1Name = name; }
  virtual void SetCoord2Name(const QString& name) { FCoord2Name = name; }
  virtual void SetCoord3Name(const QString& name) { FCoord3Name = name; }
  // A point of this system in ICS and back.
  virtual TXYZ GiveICS(const TXYZ& p) const = 0;
  virtual TXYZ GiveWCSFromICS(const TXYZ& p) const = 0;
  // The same for a coordinate element, in place; returns it.
  virtual TCoordinate* RecalculateToICS(TCoordinate* c) const = 0;
  virtual TCoordinate* RecalculateFromICS(TCoordinate* c) const = 0;
};

class TGeographic_WCS : public TWCS {
  VELMO_CLASS(TGeographic_WCS, TWCS)

 public:
  TGeographic_WCS() = default;

  // WGS84 (latitude, longitude in degrees, height) from this system and
  // back. True when the output was written; the output is left untouched
  // otherwise.
  virtual bool GiveWGS84(const TXYZ& p, TXYZ& wgs84) const = 0;
  virtual bool GiveWCSFromWGS84(const TXYZ& wgs84, TXYZ& p) const = 0;
};

// S-JTSK in its traditional orientation (Y west, X south): ICS negates every
// coordinate.
class TJTSK : public TGeographic_WCS {
  VELMO_CLASS(TJTSK, TGeographic_WCS)

 public:
  TJTSK();

  TXYZ GiveICS(const TXYZ& p) const override { return {-p.X, -p.Y, -p.Z}; }
  TXYZ GiveWCSFromICS(const TXYZ& p) const override { return {-p.X, -p.Y, -p.Z}; }
  TCoordinate* RecalculateToICS(TCoordinate* c) const override;
  TCoordinate* RecalculateFromICS(TCoordinate* c) const override;
  // Only the direction from WGS84 exists: false, output untouched.
  bool GiveWGS84(const TXYZ&, TXYZ&) const override { return false; }
  // (latitude, longitude, height) to (Y, X, height) of S-JTSK; false outside
  // the window of the transformation.
  bool GiveWCSFromWGS84(const TXYZ& wgs84, TXYZ& p) const override;
};

// Gauss-Krüger: ICS is the identity.
class TGauss_Kruger : public TGeographic_WCS {
  VELMO_CLASS(TGauss_Kruger, TGeographic_WCS)

 public:
  TGauss_Kruger();

  TXYZ GiveICS(const TXYZ& p) const override { return p; }
  TXYZ GiveWCSFromICS(const TXYZ& p) const override { return p; }
  TCoordinate* RecalculateToICS(TCoordinate* c) const override { return c; }
  TCoordinate* RecalculateFromICS(TCoordinate* c) const override { return c; }
  // No transformation exists: false, output untouched.
  bool GiveWGS84(const TXYZ&, TXYZ&) const override { return false; }
  bool GiveWCSFromWGS84(const TXYZ&, TXYZ&) const override { return false; }
};

class TWCSLibrary : public TOwnerEntity {
  VELMO_CLASS(TWCSLibrary, TOwnerEntity)

 public:
  TWCSLibrary() = default;

  // The child with that number, created for 1 (TJTSK) and 2
  // (TGauss_Kruger); null for any other number.
  TWCS* GetWCSID(int id);
};

class TWCSWorld : public TWorld {
  VELMO_CLASS(TWCSWorld, TWorld)

 public:
  // Builds the system colour palette and holds it as a child.
  TWCSWorld();

  QString iniFileName;

  TColorPalette* GetColorPalette() const { return FColorPalette.get(); }
  void SetColorPalette(TColorPalette* palette);
  // Created and added as a child on first use.
  TWCSLibrary* GetWCSLibrary();
  // Frees the previous library.
  void SetWCSLibrary(TWCSLibrary* library);
  TWCS* GetIDWCS(int id) { return GetWCSLibrary()->GetWCSID(id); }

 private:
  WeakRef<TColorPalette> FColorPalette;
  WeakRef<TWCSLibrary> FWCSLibrary;
};

}  // namespace velmo
