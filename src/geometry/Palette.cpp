/*
 * Holds colours as palette entries, each an integer child of a palette element, and turns stored
 * colour numbers into ARGB values. The global palette is reached only through a weak reference
 * that InitSystemColorPalette sets, so lookups must cope with it being null. DejBarvicku is the
 * usual entry point: 15-bit colours go through TopolWtoWinColor, and other numbers index the
 * global palette or the built-in table.
 */
#include "geometry/Palette.h"

#include "framework/ClassBuilder.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace velmo {

namespace {

constexpr std::array<uint32_t, kSystemPaletteSize> kSystemPalette = {
    0xFFFFFFFF, 0xFF000080, 0xFF008000, 0xFF008080, 0xFF800000, 0xFF800080,
    // Entry 6 once had alpha 0, which drew nothing; it is opaque.
    0xFF404080, 0xFF808080, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFF000000,
    0xFFFFFF00, 0xFFC0C0C0};

// A function-local static, so the reference exists on first use whatever the order of
// initialisation.
WeakRef<TColorPalette>& GlobalPalette() {
  static WeakRef<TColorPalette> palette;
  return palette;
}

// Clears the 8 bits at the shift, then ORs in the new byte; for example value 0xFF123456, shift 8,
// byte 0xAB gives 0xFF12AB56.
uint32_t ReplaceByte(uint32_t value, int shift, uint8_t byte) {
  return (value & ~(0xFFu << shift)) | (static_cast<uint32_t>(byte) << shift);
}

// Whitespace is trimmed first; " 300" gives 255, "-5" gives 0 and "abc" gives 0.
int ColourPart(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::clamp(v, 0, 255) : 0;
}

}  // namespace

// ---- TRGB_Color -----------------------------------------------------------------

void TRGB_Color::SetR(uint8_t v) {
  // Alpha and the other two channels keep their bits.
  FValue = static_cast<int32_t>(ReplaceByte(Color(), 16, v));
}

void TRGB_Color::SetG(uint8_t v) {
  FValue = static_cast<int32_t>(ReplaceByte(Color(), 8, v));
}

void TRGB_Color::SetB(uint8_t v) {
  FValue = static_cast<int32_t>(ReplaceByte(Color(), 0, v));
}

// ---- TColorPalette ----------------------------------------------------------------

TRGB_Color* TColorPalette::Entry(int index) {
  // The dynamic_cast gives null for a child that is not a TRGB_Color, so GetColor returns 0 and
  // PutColor does nothing for it.
  if (index < 0 || index >= ElementsCount()) return nullptr;
  return dynamic_cast<TRGB_Color*>(Get(index));
}

void TColorPalette::AddColorName(uint32_t color, const QString& name) {
  AddElement(Create<TRGB_Color>(name, color));
}

uint32_t TColorPalette::GetColor(int index) {
  const TRGB_Color* entry = Entry(index);
  return entry != nullptr ? entry->Color() : 0;
}

void TColorPalette::PutColor(int index, uint32_t color) {
  if (TRGB_Color* entry = Entry(index)) entry->FValue = static_cast<int32_t>(color);
}

void TColorPalette::NextRGBColor(const QString& text) {
  const QStringList parts = text.split(u',');
  const int r = parts.size() > 0 ? ColourPart(parts[0]) : 0;
  const int g = parts.size() > 1 ? ColourPart(parts[1]) : 0;
  const int b = parts.size() > 2 ? ColourPart(parts[2]) : 0;
  // Everything after the third comma is joined back together, so "10,20,30,a,b" is named "a,b"
  // with value 655360 + 5120 + 30 = 660510; no alpha bits are set.
  const QString name = parts.size() > 3 ? parts.mid(3).join(u',') : QStringLiteral("Color");
  AddColorName(static_cast<uint32_t>(r * 65536 + g * 256 + b), name);
}

void TColorPalette::NextColor(int32_t value) {
  // The count is read before the append, so an empty palette names its first entry "Color 0".
  AddColorName(static_cast<uint32_t>(value), QStringLiteral("Color %1").arg(ElementsCount()));
}

// ---- the system palette ------------------------------------------------------

uint32_t SystemPaletteValue(int index) {
  return index >= 0 && index < kSystemPaletteSize ? kSystemPalette[static_cast<size_t>(index)] : 0;
}

TColorPalette* InitSystemColorPalette() {
  // The old palette is destroyed before the new one is created; release hands ownership to the
  // caller.
  DestroyElement(GlobalPalette().get());
  auto* palette = Create<TColorPalette>().release();
  for (int i = 0; i < kSystemPaletteSize; ++i)
    palette->AddColorName(kSystemPalette[static_cast<size_t>(i)],
                          QStringLiteral("Color %1").arg(i));
  GlobalPalette() = palette;
  return palette;
}

TColorPalette* SystemColorPalette() {
  return GlobalPalette().get();
}

uint32_t TopolWtoWinColor(int32_t n) {
  if ((n & 0x8000) == 0) return 0xFF000000;
  // For n = -1, v = 1, which gives 8 in the byte at bits 16-23, so the result is 0x00080000.
  const uint32_t v = (0u - static_cast<uint32_t>(n)) & 0xFFFF;
  const auto channel = [v](int shift) {
    const uint32_t c = ((v >> shift) & 0x1F) * 8;
    return c == 248 ? 255u : c;
  };
  return channel(10) + channel(5) * 256 + channel(0) * 65536;
}

uint32_t DejBarvicku(int32_t n) {
  if ((n & 0x8000) != 0) {
    const uint32_t bgr = TopolWtoWinColor(n);
    const uint32_t red = bgr & 0xFF;
    const uint32_t green = (bgr >> 8) & 0xFF;
    const uint32_t blue = (bgr >> 16) & 0xFF;
    // The red and blue bytes of TopolWtoWinColor's result swap places, and alpha is set opaque.
    return 0xFF000000 | (red << 16) | (green << 8) | blue;
  }
  // With a global palette, an index beyond its count yields 0 even below 16.
  if (TColorPalette* palette = SystemColorPalette()) return palette->GetColor(n);
  return SystemPaletteValue(n);
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TRGB_Color, "E_device", b) {
  // Views of Value, which alone is stored.
  b.prop("R", &TRGB_Color::GetR, &TRGB_Color::SetR)
      .never()
      .prop("G", &TRGB_Color::GetG, &TRGB_Color::SetG)
      .never()
      .prop("B", &TRGB_Color::GetB, &TRGB_Color::SetB)
      .never()
      .prop("Comment", &TRGB_Color::FComment, &TRGB_Color::FComment);
}

VELMO_DEFINE_CLASS(TColorPalette, "E_device", b) {
  b.prop("NextRGBColor", nullptr, &TColorPalette::NextRGBColor)
      .never()
      .prop("NextColor", nullptr, &TColorPalette::NextColor)
      .never();
}

}  // namespace velmo
