// A picture static that paints its bitmap with one key colour transparent: where the bitmap
// has that colour, what lies behind the control shows.
#pragma once

#include "appfw_controls.h"

class CTransparentImage : public CStatic {
  DECLARE_DYNAMIC(CTransparentImage)
 public:
  explicit CTransparentImage(COLORREF crKey = RGB(255, 0, 0)) : m_crKey(crKey) {}
  void SetKeyColor(COLORREF crKey) { m_crKey = crKey; }
  COLORREF GetKeyColor() const { return m_crKey; }

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_crKey;
};
