#pragma once
// Colours: the system colour palette of 16 ARGB colours, through which the
// colour numbers stored in layers become colours, and the 15-bit colours of
// the topology kinds.

#include "framework/Element.h"
#include "framework/Values.h"

#include <cstdint>

namespace velmo {

// One palette entry: the integer value carries R in bits 16-23, G in bits
// 8-15 and B in bits 0-7 (an ARGB colour keeps its alpha in bits 24-31).
class TRGB_Color : public TIntegerElement {
  VELMO_CLASS(TRGB_Color, TIntegerElement)

 public:
  TRGB_Color() = default;
  TRGB_Color(const QString& name, uint32_t color)
      : TIntegerElement(name, static_cast<int32_t>(color)) {}

  QString FComment;

  uint32_t Color() const { return static_cast<uint32_t>(FValue); }
  uint8_t GetR() const { return static_cast<uint8_t>(Color() >> 16); }
  uint8_t GetG() const { return static_cast<uint8_t>(Color() >> 8); }
  uint8_t GetB() const { return static_cast<uint8_t>(Color()); }
  // Each replaces its own byte.
  void SetR(uint8_t v);
  void SetG(uint8_t v);
  void SetB(uint8_t v);
};

class TColorPalette : public TOwnerEntity {
  VELMO_CLASS(TColorPalette, TOwnerEntity)

 public:
  TColorPalette() = default;

  int Count() { return ElementsCount(); }
  void AddColorName(uint32_t color, const QString& name);
  // Entry i's value; 0 for an index outside the palette.
  uint32_t GetColor(int index);
  // Ignored for an index outside the palette.
  void PutColor(int index, uint32_t color);
  // "R,G,B" or "R,G,B,name": appends R*65536 + G*256 + B under the name
  // ("Color" when there is none). Missing or unreadable parts read as 0 and
  // each part is held to 0..255, so a part never spills into its
  // neighbour's byte.
  void NextRGBColor(const QString& text);
  // Appends the value named "Color " followed by the current count.
  void NextColor(int32_t value);

 private:
  TRGB_Color* Entry(int index);
};

// The 16 ARGB values of the system palette.
uint32_t SystemPaletteValue(int index);
inline constexpr int kSystemPaletteSize = 16;

// Builds the system palette from the table (entries named "Color 0" …
// "Color 15") and makes it the global one; a previous global palette is
// destroyed first. The caller adopts the result (the coordinate-system
// world holds it as a child).
TColorPalette* InitSystemColorPalette();
// The global palette; null before InitSystemColorPalette or once its owner
// has destroyed it.
TColorPalette* SystemColorPalette();

// The 15-bit colour of a 16-bit value with bit 15 set, as the topology kinds
// store it: v = the 16-bit negation of n; red, green, blue = bits 10-14,
// 5-9, 0-4 of v times 8 (248 becomes 255). The result is laid out as
// 0x00BBGGRR; without bit 15 it is 0xFF000000.
uint32_t TopolWtoWinColor(int32_t n);

// The ARGB colour of a stored colour number: with bit 15 set the 15-bit
// colour of TopolWtoWinColor, opaque and with red and blue in their ARGB
// places; otherwise entry n of the system palette (the built-in table while
// there is no palette), 0 beyond its last entry.
uint32_t DejBarvicku(int32_t n);

}  // namespace velmo
