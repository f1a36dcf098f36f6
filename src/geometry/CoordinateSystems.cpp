/*
 * Implements the coordinate-system catalogue and the world that holds it. S-JTSK reaches ICS by
 * negating every axis and takes WGS84 points through WGS84toJTSK, while Gauss-Krüger passes values
 * through unchanged. TWCSLibrary hands out systems by number and creates the two known ones when
 * first asked. TWCSWorld keeps a colour palette and a library as children through weak references,
 * and replaces either one by freeing the old child before storing and adopting the new.
 */
#include "geometry/CoordinateSystems.h"

#include "framework/ClassBuilder.h"
#include "geometry/Wgs84.h"

namespace velmo {

TJTSK::TJTSK() {
  // Number 1 is what TWCSLibrary::GetWCSID matches. The axis names Y, X, Vyska follow the order
  // that GiveWCSFromWGS84 writes.
  FWcsID = 1;
  FCoord1Name = QStringLiteral("Y");
  FCoord2Name = QStringLiteral("X");
  FCoord3Name = QStringLiteral("Vyska");
}

TCoordinate* TJTSK::RecalculateToICS(TCoordinate* c) const {
  // Negation is its own inverse, so RecalculateFromICS reuses this method: (100, 200, 5) becomes
  // (-100, -200, -5) and back again. A null input returns null.
  if (c == nullptr) return nullptr;
  c->SetX(-c->GetX());
  c->SetY(-c->GetY());
  c->SetZ(-c->GetZ());
  return c;
}

TCoordinate* TJTSK::RecalculateFromICS(TCoordinate* c) const {
  return RecalculateToICS(c);
}

bool TJTSK::GiveWCSFromWGS84(const TXYZ& wgs84, TXYZ& p) const {
  const TMapResult r = WGS84toJTSK(wgs84.X, wgs84.Y);
  if (!r.Ok) return false;
  // The result is written as (Coord.Y, Coord.X, height), so the first component matches
  // FCoord1Name "Y". The height passes through unchanged, and on failure p is left untouched.
  p = {r.Coord.Y, r.Coord.X, wgs84.Z};
  return true;
}

TGauss_Kruger::TGauss_Kruger() {
  FWcsID = 2;
  FCoord1Name = QStringLiteral("X");
  FCoord2Name = QStringLiteral("Y");
  FCoord3Name = QStringLiteral("Z");
}

TWCS* TWCSLibrary::GetWCSID(int id) {
  // Existing children are searched first, so each number yields a single instance. Any number
  // other than 1 or 2 returns null and adds nothing.
  for (TElement* e : Elements()) {
    auto* wcs = dynamic_cast<TWCS*>(e);
    if (wcs != nullptr && wcs->GetID() == id) return wcs;
  }
  TWCS* created = nullptr;
  if (id == 1) {
    // release hands ownership over to the library through AddElement below.
    created = Create<TJTSK>().release();
  } else if (id == 2) {
    created = Create<TGauss_Kruger>().release();
  }
  if (created != nullptr) AddElement(created);
  return created;
}

TWCSWorld::TWCSWorld() {
  SetColorPalette(InitSystemColorPalette());
}

void TWCSWorld::SetColorPalette(TColorPalette* palette) {
  TColorPalette* old = FColorPalette.get();
  // Setting the same palette again returns early so that it is not freed. The IndexOf check keeps
  // a palette that is already a child from being added twice.
  if (old == palette) return;
  if (old != nullptr) FreeElement(old);
  FColorPalette = palette;
  if (palette != nullptr && IndexOf(palette) < 0) AddElement(palette);
}

TWCSLibrary* TWCSWorld::GetWCSLibrary() {
  // The library is created on first use and remembered through the weak reference.
  if (TWCSLibrary* library = FWCSLibrary.get()) return library;
  auto* library = AddElement(Create<TWCSLibrary>());
  FWCSLibrary = library;
  return library;
}

void TWCSWorld::SetWCSLibrary(TWCSLibrary* library) {
  TWCSLibrary* old = FWCSLibrary.get();
  if (old == library) return;
  if (old != nullptr) FreeElement(old);
  FWCSLibrary = library;
  if (library != nullptr && IndexOf(library) < 0) AddElement(library);
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TWCS, "e_WCS", b) {
  b.abstract();
}

VELMO_DEFINE_CLASS(TGeographic_WCS, "e_WCS", b) {
  b.abstract();
}

VELMO_DEFINE_CLASS(TJTSK, "e_WCS", b) {}

VELMO_DEFINE_CLASS(TGauss_Kruger, "e_WCS", b) {}

VELMO_DEFINE_CLASS(TWCSLibrary, "e_WCS", b) {}

VELMO_DEFINE_CLASS(TWCSWorld, "e_WCS", b) {
  b.prop("ColorPalette", &TWCSWorld::GetColorPalette, &TWCSWorld::SetColorPalette);
}

}  // namespace velmo
