/*
 * Wraps GDI objects and device contexts, covering who owns each handle and how it is released.
 * Handles created here go through Attach, and the owning wrapper later deletes them; FromHandle
 * instead gives borrowed handles a temporary wrapper, kept per thread until AfxDeleteTempGdiMaps.
 * The window DC classes must detach before the CDC destructor runs, since their handles are
 * released rather than deleted. CMemDC builds on these wrappers to draw off screen and copies the
 * result to its target when destroyed.
 */
#include "gdi.h"

#include <map>

#include "afxcore.h"
#include "wnd.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

// Temporary wrappers of one thread, keyed by handle. They do not own their handles: each is
// detached before it is deleted.
struct TempMaps {
  std::map<HGDIOBJ, CGdiObject*> gdi;
  std::map<HDC, CDC*> dc;
  ~TempMaps() { Clear(); }
  void Clear() {
    for (auto& e : gdi) {
      // Without the detach, deleting the wrapper could destroy a handle that belongs to someone
      // else.
      e.second->Detach();
      delete e.second;
    }
    gdi.clear();
    for (auto& e : dc) {
      e.second->Detach();
      delete e.second;
    }
    dc.clear();
  }
};

TempMaps& Temps() {
  // Each thread has its own maps, so no lock is needed, and a thread's wrappers are deleted when
  // it ends.
  thread_local TempMaps maps;
  return maps;
}

}  // namespace

// Pointers from either FromHandle are invalid after this call, so they must not be stored for
// later use.
void AfxDeleteTempGdiMaps() { Temps().Clear(); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) {
  if (!hObject) return nullptr;
  auto& m = Temps().gdi;
  auto it = m.find(hObject);
  // The same handle gives the same wrapper until the maps are cleared.
  if (it != m.end()) return it->second;
  // One wrapper class per kind, so the typed FromHandle casts are sound.
  CGdiObject* p;
  switch (::GetObjectType(hObject)) {
    case OBJ_PEN:
    case OBJ_EXTPEN: p = new CPen; break;
    case OBJ_BRUSH: p = new CBrush; break;
    case OBJ_FONT: p = new CFont; break;
    case OBJ_BITMAP: p = new CBitmap; break;
    case OBJ_REGION: p = new CRgn; break;
    default: p = new CGdiObject; break;
  }
  p->m_hObject = hObject;
  m[hObject] = p;
  return p;
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  // A null handle changes nothing, so a failed creation call returns FALSE and the object held
  // before survives.
  if (!hObject) return FALSE;
  DeleteObject();
  m_hObject = hObject;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detached first, so the wrapper is empty whether or not the system call succeeds.
  HGDIOBJ h = Detach();
  return ::DeleteObject(h);
}

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
  return Attach(::CreatePatternBrush(static_cast<HBITMAP>(AfxGdiHandle(pBitmap))));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC* pDC) {
  LOGFONTW lf = {};
  lf.lfCharSet = DEFAULT_CHARSET;
  // Holds tenths of a point for the moment; CreatePointFontIndirect turns it into a real height.
  lf.lfHeight = nPointSize;
  lstrcpynW(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
  return CreatePointFontIndirect(&lf, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* lpLogFont, CDC* pDC) {
  HDC hDC = pDC ? pDC->m_hAttribDC : ::GetDC(nullptr);
  LOGFONTW lf = *lpLogFont;
  // Tenths of a point to logical units of the DC, as a character height.
  POINT pt = {0, MulDiv(::GetDeviceCaps(hDC, LOGPIXELSY), lf.lfHeight, 720)};
  ::DPtoLP(hDC, &pt, 1);
  // The origin is converted too and subtracted, so that a shifted DC origin does not alter the
  // height. At 96 dots per inch and 1:1 mapping, 120 (12 points) gives 96 * 120 / 720 = 16, stored
  // as -16; the minus sign asks for character height rather than cell height.
  POINT ptOrg = {0, 0};
  ::DPtoLP(hDC, &ptOrg, 1);
  lf.lfHeight = -abs(pt.y - ptOrg.y);
  if (!pDC) ::ReleaseDC(nullptr, hDC);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCEW(nIDResource)); }

BOOL CBitmap::LoadBitmap(LPCWSTR lpszResourceName) {
  return Attach(::LoadBitmapW(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}

CDC::~CDC() {
  // The handle is deleted, so a DC obtained from a window must be detached before this runs.
  if (m_hDC) ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC hDC) {
  if (!hDC) return nullptr;
  auto& m = Temps().dc;
  auto it = m.find(hDC);
  if (it != m.end()) return it->second;
  CDC* p = new CDC;
  p->m_hDC = p->m_hAttribDC = hDC;
  m[hDC] = p;
  return p;
}

BOOL CDC::Attach(HDC hDC) {
  if (!hDC) return FALSE;
  // Unlike CGdiObject::Attach, this does not delete a DC already held, so the wrapper should be
  // empty. Output and attribute handles start out the same.
  m_hDC = m_hAttribDC = hDC;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(AfxDcHandle(pDC))); }

BOOL CDC::CreateDC(LPCWSTR lpszDriverName, LPCWSTR lpszDeviceName, LPCWSTR lpszOutput, const DEVMODEW* lpInitData) {
  return Attach(::CreateDCW(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  // Opaque text output of no characters fills the rectangle with the background color, without
  // making a brush; the old color is put back afterwards.
  COLORREF old = ::SetBkColor(m_hDC, clr);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  RECT r = {x, y, x + cx, y + cy};
  FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  // The top and left lines stop one pixel short and leave those corners to the other color.
  FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
  FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
  // A negative width reaches back inside the rectangle: with x 10 and cx 20, the line lies between
  // 30 and 29, the last column.
  FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
  FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

BOOL CDC::GradientFill(TRIVERTEX* pVertices, ULONG nVertices, void* pMesh, ULONG nMeshElements, DWORD dwMode) {
  return ::GdiGradientFill(m_hDC, pVertices, nVertices, pMesh, nMeshElements, dwMode);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent) {
  return ::GdiTransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, AfxDcHandle(pSrcDC), xSrc, ySrc, nSrcWidth,
                             nSrcHeight, clrTransparent);
}

int CDC::GetTextFace(CString& rString) const {
  // LF_FACESIZE includes the terminator; ReleaseBuffer then sets the string's length from the
  // text.
  int n = ::GetTextFaceW(m_hAttribDC, LF_FACESIZE, rString.GetBuffer(LF_FACESIZE));
  rString.ReleaseBuffer();
  return n;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // Leaves nothing for the CDC destructor to delete, because EndPaint has already given the DC
  // back.
  Detach();
}

// A null window means the DC of the whole screen.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
// Detach hands the handle to ReleaseDC and empties the base in one step.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

CMemDC::CMemDC(CDC& dc, CWnd* pWnd) : m_dcTarget(dc) {
  CRect rect;
  pWnd->GetClientRect(rect);
  Init(rect);
}

CMemDC::CMemDC(CDC& dc, const CRect& rect) : m_dcTarget(dc) { Init(rect); }

void CMemDC::Init(const CRect& rect) {
  m_rect = rect;
  // With an empty rectangle or a failed creation, m_bMemDC is not set here, and the destructor
  // then copies nothing.
  if (m_rect.IsRectEmpty()) return;
  // The bitmap is made for the target: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would have no color.
  if (m_dc.CreateCompatibleDC(&m_dcTarget) &&
      m_bmp.CreateCompatibleBitmap(&m_dcTarget, m_rect.Width(), m_rect.Height())) {
    m_hOldBmp = ::SelectObject(m_dc, m_bmp);
    // Lets callers draw in the target's own coordinates: with left 30, x = 30 falls on column 0 of
    // the bitmap.
    m_dc.SetWindowOrg(m_rect.left, m_rect.top);
    m_bMemDC = TRUE;
  }
}

CMemDC::~CMemDC() {
  if (!m_bMemDC) return;
  // Source and target use the same coordinates because of the shifted origin. The old bitmap is
  // then selected back, since one still selected into a DC cannot be deleted.
  m_dcTarget.BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), &m_dc, m_rect.left, m_rect.top, SRCCOPY);
  ::SelectObject(m_dc, m_hOldBmp);
}
