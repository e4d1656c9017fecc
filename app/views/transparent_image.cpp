#include "transparent_image.h"

IMPLEMENT_DYNAMIC(CTransparentImage, CStatic)

BEGIN_MESSAGE_MAP(CTransparentImage, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CTransparentImage::OnPaint() {
  HBITMAP hBitmap = GetBitmap();
  if (!hBitmap) {
    Default();
    return;
  }
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  const int cx = rc.Width(), cy = rc.Height();

  CDC imageDC, maskDC;
  imageDC.CreateCompatibleDC(&dc);
  maskDC.CreateCompatibleDC(&dc);
  CBitmap mask;
  mask.CreateBitmap(cx, cy, 1, 1, nullptr);
  HGDIOBJ oldImage = imageDC.SelectObject(hBitmap);
  HGDIOBJ oldMask = maskDC.SelectObject(mask.GetSafeHandle());

  // Copied to one bit per pixel, the source's background colour becomes 1: the key colour's
  // pixels are white in the mask, all others black.
  const COLORREF oldImageBk = imageDC.SetBkColor(m_crKey);
  maskDC.BitBlt(0, 0, cx, cy, &imageDC, 0, 0, SRCCOPY);
  imageDC.SetBkColor(oldImageBk);

  // screen ^ image, & mask (white keeps, black clears), ^ image: key pixels are the screen
  // again, the others the image. A one-bit source takes the target's text and background
  // colours for its 0 and 1 bits.
  const COLORREF oldBk = dc.SetBkColor(RGB(255, 255, 255));
  const COLORREF oldText = dc.SetTextColor(RGB(0, 0, 0));
  dc.BitBlt(0, 0, cx, cy, &imageDC, 0, 0, SRCINVERT);
  dc.BitBlt(0, 0, cx, cy, &maskDC, 0, 0, SRCAND);
  dc.BitBlt(0, 0, cx, cy, &imageDC, 0, 0, SRCINVERT);
  dc.SetBkColor(oldBk);
  dc.SetTextColor(oldText);

  maskDC.SelectObject(oldMask);
  imageDC.SelectObject(oldImage);
}
