/*
 * Moves colours from the GDI byte order to GDI+ ARGB and makes them lighter or darker. The ARGB
 * shifts split a colour, change its three channels separately and pack them again, so the alpha
 * passed in is dropped.
 */
#include "chart_color.h"

namespace {

inline int Red(Gdiplus::ARGB c) { return (c >> 16) & 0xFF; }
inline int Green(Gdiplus::ARGB c) { return (c >> 8) & 0xFF; }
inline int Blue(Gdiplus::ARGB c) { return c & 0xFF; }

inline Gdiplus::ARGB Opaque(int r, int g, int b) {
  return 0xFF000000u | (DWORD(r) << 16) | (DWORD(g) << 8) | DWORD(b);
}

// An amount of 0 changes nothing and 255 gives white: channel 100 with amount 51 becomes 100 + 51
// * 155 / 255 = 131.
int Lighten(int c, float amount) {
  float v = c + amount * (255 - c) / 255.0f;
  if (v > 255.0f) v = 255.0f;
  if (v < 0.0f) v = 0.0f;
  return int(v);
}

int Darken(int c, float amount) {
  float v = c - amount * c / 255.0f;
  if (v < 0.0f) v = 0.0f;
  if (v > 255.0f) v = 255.0f;
  return int(v);
}

}  // namespace

Gdiplus::ARGB ColorRefToArgb(COLORREF colour) {
  return Opaque(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF DarkerColorRef(COLORREF colour, int amount) {
  auto lower = [amount](int c) { return c > amount ? c - amount : 0; };
  return RGB(lower(GetRValue(colour)), lower(GetGValue(colour)), lower(GetBValue(colour)));
}

Gdiplus::ARGB LightenColor(Gdiplus::ARGB colour, float amount) {
  return Opaque(Lighten(Red(colour), amount), Lighten(Green(colour), amount),
                Lighten(Blue(colour), amount));
}

Gdiplus::ARGB DarkenColor(Gdiplus::ARGB colour, float amount) {
  return Opaque(Darken(Red(colour), amount), Darken(Green(colour), amount),
                Darken(Blue(colour), amount));
}
