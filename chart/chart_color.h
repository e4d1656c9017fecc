// Colour helpers shared by the GDI and GDI+ drawing of every chart.
#pragma once

#include <windows.h>
#include <gdiplus.h>

// COLORREF (0x00BBGGRR) as opaque ARGB (0xFFRRGGBB).
Gdiplus::ARGB ColorRefToArgb(COLORREF colour);
// Each of red, green and blue lowered by amount, not below 0 (GDI outlines of bars and marks).
COLORREF DarkerColorRef(COLORREF colour, int amount);
// Each channel c becomes c + amount * (255 - c) / 255, capped at 255; alpha 255.
Gdiplus::ARGB LightenColor(Gdiplus::ARGB colour, float amount);
// Each channel c becomes c - amount * c / 255, not below 0; alpha 255.
Gdiplus::ARGB DarkenColor(Gdiplus::ARGB colour, float amount);
