// GDI+ drawing helpers shared by the chart windows and the grid chart.
#pragma once

#include <windows.h>
#include <gdiplus.h>

// Outlines a rounded rectangle; nothing without graphics.
void DrawRoundRect(Gdiplus::Graphics* g, Gdiplus::Pen* pen, float radius, float x, float y,
                   float width, float height);
// Fills a rounded rectangle and outlines it with a 1.0-wide pen of DarkenColor(colour, 10).
void FillRoundRect(Gdiplus::Graphics* g, Gdiplus::ARGB colour, float radius, float x, float y,
                   float width, float height);
// The rounded rectangle as one closed figure, top edge first, clockwise.
void AddRoundRectFigure(Gdiplus::GraphicsPath& path, float radius, float x, float y, float width,
                        float height);

// "Tahoma" (or the generic sans-serif family where it is missing) at the given size; null when
// the font cannot be made. The caller deletes it.
Gdiplus::Font* MakeTahomaFont(float size, INT style, Gdiplus::Unit unit);
// The family for text added to paths; null when "Tahoma" is missing and the caller must
// then draw no text.
Gdiplus::FontFamily* MakeTahomaFamily();
