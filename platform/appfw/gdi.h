// GDI object and device-context wrappers. A wrapper owns its handle (deleted with it) unless the
// handle was only attached for a moment: FromHandle gives a temporary wrapper that never deletes
// anything and lives until AfxDeleteTempMaps runs (at idle time, on the thread that made it).
#pragma once

#include <windows.h>

#include "afxstr.h"
#include "geometry.h"
#include "object.h"

// Wraps GDI handles and device contexts in C++ objects whose inline methods mostly forward to the
// Win32 call of the same name. A Create method makes a handle and passes it to Attach, after which
// the object can be selected into a CDC and is deleted with its wrapper. Selecting hands back the
// previous object, which the caller puts back before its own object goes. Settings and drawing go
// to m_hDC, while most queries and measurements read m_hAttribDC. On top of this, CMemDC and
// AfxPaintOffScreen redirect a paint into a bitmap and copy it to the window at the end.
class CWnd;

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  HGDIOBJ m_hObject = nullptr;

  CGdiObject() = default;
  // GDI does not delete a pen, brush, font or bitmap properly while a DC still has it selected, so
  // select the previous object back before this runs.
  ~CGdiObject() override { DeleteObject(); }
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  // The FromHandle of each derived class casts this result down without a check, so the handle's
  // real kind must match the class it is asked through.
  static CGdiObject* FromHandle(HGDIOBJ hObject);
  BOOL Attach(HGDIOBJ hObject);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectW(m_hObject, nCount, lpObject); }
  UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
  // Stock objects belong to the system. Passing one to DeleteObject later does no harm, so it can
  // be attached like a handle the wrapper owns.
  BOOL CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }
};

// Handle of a wrapper that may be null (null gives a null handle).
inline HGDIOBJ AfxGdiHandle(const CGdiObject* p) { return p ? p->m_hObject : nullptr; }

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // The result of CreatePen is dropped here. A caller that must know whether the pen exists tests
  // GetSafeHandle afterwards.
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  static CPen* FromHandle(HPEN hPen) { return static_cast<CPen*>(CGdiObject::FromHandle(hPen)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  // A width of 0 gives a line one pixel wide whatever the mapping mode. The dashed and dotted
  // styles need a width of 1 or less, and a wider pen comes out solid.
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) { return Attach(::CreatePen(nPenStyle, nWidth, crColor)); }
  BOOL CreatePenIndirect(LPLOGPEN lpLogPen) { return Attach(::CreatePenIndirect(lpLogPen)); }
  // The result is the number of bytes written, so 0 means failure.
  int GetLogPen(LOGPEN* pLogPen) const { return GetObject(sizeof(LOGPEN), pLogPen); }
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  // Explicit because COLORREF is a plain integer type, which could otherwise turn into a brush
  // unnoticed in an argument list.
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  static CBrush* FromHandle(HBRUSH hBrush) { return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
  // The gaps between the hatch lines are filled with the DC's background color when its background
  // mode is OPAQUE, and left alone when it is TRANSPARENT.
  BOOL CreateHatchBrush(int nIndex, COLORREF crColor) { return Attach(::CreateHatchBrush(nIndex, crColor)); }
  // Writing class in the parameter also declares CBitmap, which is defined further down.
  BOOL CreatePatternBrush(class CBitmap* pBitmap);
  // The system owns this brush and shares it. As with stock objects, a later DeleteObject on it
  // does no harm.
  BOOL CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }
  int GetLogBrush(LOGBRUSH* pLogBrush) const { return GetObject(sizeof(LOGBRUSH), pLogBrush); }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  static CFont* FromHandle(HFONT hFont) { return static_cast<CFont*>(CGdiObject::FromHandle(hFont)); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  BOOL CreateFontIndirect(const LOGFONTW* lpLogFont) { return Attach(::CreateFontIndirectW(lpLogFont)); }
  // A positive nHeight asks for a cell height and a negative one for a character height, which
  // leaves out the internal leading. With nHeight -16 the characters themselves are 16 units high.
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                  BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                  BYTE nQuality, BYTE nPitchAndFamily, LPCWSTR lpszFacename) {
    return Attach(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                                nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
  }
  // nPointSize in tenths of a point, converted for the screen (or pDC).
  BOOL CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, class CDC* pDC = nullptr);
  BOOL CreatePointFontIndirect(const LOGFONTW* lpLogFont, class CDC* pDC = nullptr);
  int GetLogFont(LOGFONTW* pLogFont) const { return GetObject(sizeof(LOGFONTW), pLogFont); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  static CBitmap* FromHandle(HBITMAP hBitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap)); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  BOOL LoadBitmap(UINT nIDResource);
  BOOL LoadBitmap(LPCWSTR lpszResourceName);
  // The null instance makes Windows look among its own predefined bitmaps, so nIDBitmap is an OBM_
  // number and not a resource of this program.
  BOOL LoadOEMBitmap(UINT nIDBitmap) { return Attach(::LoadBitmapW(nullptr, MAKEINTRESOURCEW(nIDBitmap))); }
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
  }
  BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
  int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
  // This is the size note stored with the bitmap by SetBitmapDimensionEx, in tenths of a
  // millimeter, and not its size in pixels, which GetBitmap gives. It is 0 by 0 if nobody has set
  // it.
  CSize GetBitmapDimension() const {
    // Set to zero first so that a failing call yields an empty size.
    SIZE s = {0, 0};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &s);
    return s;
  }
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  static CRgn* FromHandle(HRGN hRgn) { return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn)); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  // The right and bottom edges lie outside the region: (0, 0, 10, 10) holds the pixels 0 to 9 each
  // way.
  BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
  BOOL CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }
  BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateEllipticRgn(x1, y1, x2, y2)); }
  BOOL CreateEllipticRgnIndirect(LPCRECT lpRect) { return Attach(::CreateEllipticRgnIndirect(lpRect)); }
  // x3 and y3 are the width and height of the ellipse that rounds the corners, so each corner
  // curves over half of them.
  BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
    return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
  }
  // The last point is joined to the first automatically. nMode, ALTERNATE or WINDING, decides
  // which parts count as inside when the outline crosses itself.
  BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode) {
    return Attach(::CreatePolygonRgn(lpPoints, nCount, nMode));
  }
  // Changes the existing region in place and allocates nothing, so one of the Create methods must
  // have run before.
  void SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2); }
  void SetRectRgn(LPCRECT r) { SetRectRgn(r->left, r->top, r->right, r->bottom); }
  // This region receives the result and must already hold a handle, for example from
  // CreateRectRgn(0, 0, 0, 0). It may also be one of the sources. The return value is the kind of
  // region produced, or ERROR.
  int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(AfxGdiHandle(pRgn1)),
                        static_cast<HRGN>(AfxGdiHandle(pRgn2)), nCombineMode);
  }
  // RGN_COPY reads only the first source, so the second may be null. As in CombineRgn, this region
  // must exist beforehand.
  int CopyRgn(const CRgn* pRgnSrc) { return CombineRgn(pRgnSrc, nullptr, RGN_COPY); }
  BOOL EqualRgn(const CRgn* pRgn) const {
    return ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(AfxGdiHandle(pRgn)));
  }
  int OffsetRgn(int x, int y) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y); }
  // Returns the kind of region. For an empty one that is NULLREGION, and the rectangle comes back
  // empty.
  int GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
  BOOL PtInRegion(POINT point) const { return PtInRegion(point.x, point.y); }
  BOOL RectInRegion(LPCRECT lpRect) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), lpRect); }
};

class CDC;
// Declared ahead because the blit methods inside CDC call it, while its body needs the complete
// class and so follows it.
inline HDC AfxDcHandle(const CDC* p);

class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)
 public:
  HDC m_hDC = nullptr;        // output
  HDC m_hAttribDC = nullptr;  // queries (the same DC here)

  CDC() = default;
  ~CDC() override;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  static CDC* FromHandle(HDC hDC);
  BOOL Attach(HDC hDC);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* pDC);  // a memory DC (pDC null: compatible with the screen)
  BOOL CreateDC(LPCWSTR lpszDriverName, LPCWSTR lpszDeviceName, LPCWSTR lpszOutput, const DEVMODEW* lpInitData);
  // For DCs made by CreateDC or CreateCompatibleDC. A DC obtained from BeginPaint or GetDC goes
  // back through EndPaint or ReleaseDC instead.
  BOOL DeleteDC();
  CWnd* GetWindow() const;

  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the number SaveDC returned, or -1 for the latest save. Restoring an older level also
  // discards the levels saved after it.
  BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
  int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hAttribDC, nIndex); }

  // Selection gives back the object that was selected before, as a temporary wrapper.
  CPen* SelectObject(CPen* pPen) { return static_cast<CPen*>(SelectGdiObject(AfxGdiHandle(pPen))); }
  CBrush* SelectObject(CBrush* pBrush) { return static_cast<CBrush*>(SelectGdiObject(AfxGdiHandle(pBrush))); }
  CFont* SelectObject(CFont* pFont) { return static_cast<CFont*>(SelectGdiObject(AfxGdiHandle(pFont))); }
  // A bitmap can be selected only into a memory DC, and into one DC at a time.
  CBitmap* SelectObject(CBitmap* pBitmap) { return static_cast<CBitmap*>(SelectGdiObject(AfxGdiHandle(pBitmap))); }
  CGdiObject* SelectObject(CGdiObject* pObject) { return SelectGdiObject(AfxGdiHandle(pObject)); }
  // For a region, GDI returns a complexity code such as SIMPLEREGION in place of a handle, hence
  // the cast through INT_PTR to int. GDI selects a copy, so the region can be changed or deleted
  // straight afterwards and there is no old object to put back.
  int SelectObject(CRgn* pRgn) { return static_cast<int>(reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, AfxGdiHandle(pRgn)))); }
  // Works on raw handles and makes no temporary wrapper, so its result can be kept past idle time.
  // Use it when the old object is restored much later.
  HGDIOBJ SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
  CGdiObject* SelectStockObject(int nIndex) { return SelectGdiObject(::GetStockObject(nIndex)); }
  // The four GetCurrent methods select nothing. Their wrappers are temporary and do not own the
  // object.
  CPen* GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
  CBrush* GetCurrentBrush() const { return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH))); }
  CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
  CBitmap* GetCurrentBitmap() const { return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP))); }

  COLORREF GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
  COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
  COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
  int GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
  int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
  int SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
  int SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }
  int GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
  int SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
  UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
  CPoint SetViewportOrg(int x, int y) { POINT p; ::SetViewportOrgEx(m_hDC, x, y, &p); return p; }
  CPoint GetViewportOrg() const { POINT p; ::GetViewportOrgEx(m_hAttribDC, &p); return p; }
  CPoint SetWindowOrg(int x, int y) { POINT p; ::SetWindowOrgEx(m_hDC, x, y, &p); return p; }
  // Converts the points in place with the DC's current mapping mode and origins, so a result goes
  // stale once those change.
  void DPtoLP(LPPOINT lpPoints, int nCount = 1) const { ::DPtoLP(m_hAttribDC, lpPoints, nCount); }
  void LPtoDP(LPPOINT lpPoints, int nCount = 1) const { ::LPtoDP(m_hAttribDC, lpPoints, nCount); }
  // A RECT is four LONGs in a row, which matches two POINTs: left with top, then right with
  // bottom. With MM_TEXT and the viewport origin at (10, 20), the device rectangle (10, 20, 110,
  // 70) becomes (0, 0, 100, 50).
  void DPtoLP(LPRECT lpRect) const { DPtoLP(reinterpret_cast<LPPOINT>(lpRect), 2); }
  void LPtoDP(LPRECT lpRect) const { LPtoDP(reinterpret_cast<LPPOINT>(lpRect), 2); }

  // Clipping.
  int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
  // GDI takes a copy of the region, in device units even when the DC uses another mapping. A null
  // pRgn removes the clipping region.
  int SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, static_cast<HRGN>(AfxGdiHandle(pRgn))); }
  // nMode combines the region with the current clip, for example RGN_AND or RGN_DIFF. A null
  // region is allowed only with RGN_COPY, which resets the clip.
  int SelectClipRgn(CRgn* pRgn, int nMode) { return ::ExtSelectClipRgn(m_hDC, static_cast<HRGN>(AfxGdiHandle(pRgn)), nMode); }
  int ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
  int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
  // Can only shrink the clip. To widen it again, wrap the work in SaveDC and RestoreDC or select a
  // new region.
  int IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
  int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }

  // Lines and shapes.
  CPoint MoveTo(int x, int y) { POINT p; ::MoveToEx(m_hDC, x, y, &p); return p; }
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  // Draws from the current position up to, but not including, the end point, then moves the
  // position there. From (0, 0), LineTo(5, 0) sets the pixels 0 to 4.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  CPoint GetCurrentPosition() const { POINT p; ::GetCurrentPositionEx(m_hAttribDC, &p); return p; }
  // Neither uses nor moves the current position, unlike LineTo.
  BOOL Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
  BOOL Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
  // lpPoints holds the polygons one after another, and lpPolyCounts says how many points each one
  // takes. Counts of 3 and 4 need 7 points.
  BOOL PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount) { return ::PolyPolygon(m_hDC, lpPoints, lpPolyCounts, nCount); }
  // The current pen draws the outline and the current brush fills the inside. The right and bottom
  // coordinates are excluded, so (0, 0, 10, 10) covers the pixels 0 to 9 with a pen one pixel
  // wide.
  BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) { return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3); }
  BOOL RoundRect(LPCRECT r, POINT point) { return RoundRect(r->left, r->top, r->right, r->bottom, point.x, point.y); }
  BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
  BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  // The first four numbers bound the full ellipse. The last two points only give directions from
  // its center, where the curve starts and ends, and need not lie on it.
  BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) { return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4); }
  BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) { return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4); }

  // Fills.
  void FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, static_cast<HBRUSH>(AfxGdiHandle(pBrush))); }
  // The border is one logical unit wide and is drawn with the brush, not with the current pen.
  void FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, static_cast<HBRUSH>(AfxGdiHandle(pBrush))); }
  // Inverting the same area a second time brings the old pixels back.
  void InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }
  void FillSolidRect(LPCRECT lpRect, COLORREF clr);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
  void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
  // lpRect is writable because BF_ADJUST in nFlags shrinks it to the area inside the edge.
  BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
  // Drawn by XOR, so a second call with the same rectangle erases it. Calls must therefore come in
  // pairs while the pixels below stay the same.
  void DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
  BOOL FillRgn(CRgn* pRgn, CBrush* pBrush) {
    return ::FillRgn(m_hDC, static_cast<HRGN>(AfxGdiHandle(pRgn)), static_cast<HBRUSH>(AfxGdiHandle(pBrush)));
  }
  BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight) {
    return ::FrameRgn(m_hDC, static_cast<HRGN>(AfxGdiHandle(pRgn)), static_cast<HBRUSH>(AfxGdiHandle(pBrush)),
                      nWidth, nHeight);
  }
  BOOL PaintRgn(CRgn* pRgn) { return ::PaintRgn(m_hDC, static_cast<HRGN>(AfxGdiHandle(pRgn))); }
  BOOL GradientFill(TRIVERTEX* pVertices, ULONG nVertices, void* pMesh, ULONG nMeshElements, DWORD dwMode);
  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
  BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
  // The icon travels as the LPARAM and needs no callback, since DST_ICON is added here. nFlags
  // therefore carries only the DSS_ state, and the brush matters only with DSS_MONO.
  BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, CBrush* pBrush = nullptr) {
    return ::DrawStateW(m_hDC, static_cast<HBRUSH>(AfxGdiHandle(pBrush)), nullptr, reinterpret_cast<LPARAM>(hIcon), 0,
                        pt.x, pt.y, size.cx, size.cy, nFlags | DST_ICON);
  }

  // Pixels and blocks.
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }
  COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
  COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
  // Does not report the color actually set, which spares GDI work compared with SetPixel.
  BOOL SetPixelV(int x, int y, COLORREF crColor) { return ::SetPixelV(m_hDC, x, y, crColor); }
  // Combines the current brush with the target and reads no source, so dwRop must be a code
  // without one, such as PATCOPY or DSTINVERT.
  BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) { return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop); }
  // pSrcDC may be null when dwRop uses no source, as with BLACKNESS.
  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, AfxDcHandle(pSrcDC), xSrc, ySrc, dwRop);
  }
  // The target DC's SetStretchBltMode setting decides how pixels are merged or dropped. A source
  // and a target width of opposite signs mirror the image, and the same holds for the heights.
  BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, DWORD dwRop) {
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, AfxDcHandle(pSrcDC), xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
  }
  BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                      int nSrcWidth, int nSrcHeight, UINT clrTransparent);

  // Text.
  BOOL TextOut(int x, int y, LPCWSTR lpszString, int nCount) { return ::TextOutW(m_hDC, x, y, lpszString, nCount); }
  BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
  // lpRect serves as a clip or an opaque background, depending on the ETO_ flags in nOptions. A
  // null lpDxWidths keeps the font's own spacing.
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCWSTR lpszString, UINT nCount, LPINT lpDxWidths) {
    return ::ExtTextOutW(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
  }
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths) {
    return ExtTextOut(x, y, nOptions, lpRect, str, str.GetLength(), lpDxWidths);
  }
  // An nCount of -1 means the string ends at its null. With DT_CALCRECT nothing is drawn, and
  // lpRect is resized to the text. The result is the text height, or 0 on failure.
  int DrawText(LPCWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat);
  }
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) { return DrawText(str, str.GetLength(), lpRect, nFormat); }
  // Measures with the font selected at that moment, so select the drawing font first. The text is
  // taken as one line, and line breaks in it start no new one.
  CSize GetTextExtent(LPCWSTR lpszString, int nCount) const {
    SIZE s = {0, 0};
    ::GetTextExtentPoint32W(m_hAttribDC, lpszString, nCount, &s);
    return s;
  }
  CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
  BOOL GetTextMetrics(LPTEXTMETRICW lpMetrics) const { return ::GetTextMetricsW(m_hAttribDC, lpMetrics); }
  int GetTextFace(CString& rString) const;

 protected:
  // Shared by the typed SelectObject overloads, apart from the region one. A null handle leaves
  // the DC unchanged and gives null.
  CGdiObject* SelectGdiObject(HGDIOBJ hObject) {
    return hObject ? CGdiObject::FromHandle(::SelectObject(m_hDC, hObject)) : nullptr;
  }
};

inline HDC AfxDcHandle(const CDC* p) { return p ? p->m_hDC : nullptr; }

// The DC of a paint cycle: BeginPaint at construction, EndPaint at destruction.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
  // Public so that a paint handler can read rcPaint and limit its drawing to the part that needs
  // it.
  PAINTSTRUCT m_ps;

 protected:
  HWND m_hWnd;
};

// The client-area DC of a window, released at destruction.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};

// The whole-window DC (non-client area included), released at destruction.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd* pWnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};

// Double buffer for one paint: drawing goes into a memory DC over a bitmap of the target's clip
// box, copied onto the target when the object goes.
class CMemDC {
 public:
  CMemDC(CDC& dc, CWnd* pWnd);
  CMemDC(CDC& dc, const CRect& rect);
  ~CMemDC();
  // Painting code always draws into this DC and need not know whether the buffer exists. Without
  // one, the drawing goes straight to the target.
  CDC& GetDC() { return m_bMemDC ? m_dc : m_dcTarget; }
  BOOL IsMemDC() const { return m_bMemDC; }

 private:
  void Init(const CRect& rect);
  // A reference, so the target DC must outlive this object, whose destructor still copies onto it.
  CDC& m_dcTarget;
  CDC m_dc;
  // Members are destroyed in reverse order, so this bitmap goes before m_dc. It must be out of
  // m_dc by then, which is what m_hOldBmp is kept for.
  CBitmap m_bmp;
  HGDIOBJ m_hOldBmp = nullptr;
  CRect m_rect;
  BOOL m_bMemDC = FALSE;
};

// One paint cycle of a window drawn whole off screen by draw(HDC) and copied on at once, for
// windows that repaint everything on each change and would flicker otherwise.
template <class Draw>
void AfxPaintOffScreen(HWND hWnd, Draw draw) {
  PAINTSTRUCT ps;
  CDC dc;
  // The DC is only borrowed from BeginPaint, hence the Detach further down.
  dc.Attach(::BeginPaint(hWnd, &ps));
  {
    CRect client;
    ::GetClientRect(hWnd, client);
    // The buffer lives only in this inner block. Its destructor copies the picture to the window
    // at the closing brace, while the paint DC is still valid.
    CMemDC mem(dc, client);
    draw(mem.GetDC().GetSafeHdc());
  }
  // Takes the handle back out so that the destructor of dc does not delete a DC that EndPaint has
  // to release.
  dc.Detach();
  ::EndPaint(hWnd, &ps);
}

// Ends the thread's temporary wrappers (windows, DCs and GDI objects made by FromHandle).
void AfxDeleteTempMaps();
