/*
 * Gives every graph operation a default that does nothing or reports nothing, so a graph type
 * overrides just the calls it supports and a chart can make any of them through the base pointer.
 * Only the position, the size and the next item id are real state here.
 */
#include "graph_object_base.h"

CGraphObjectBase::CGraphObjectBase(int x, int y, int width, int height)
    : m_nWidth(width), m_nHeight(height), m_nX(x), m_nY(y) {}

CGraphObjectBase::~CGraphObjectBase() = default;

// -1 tells the caller that nothing was added.
int CGraphObjectBase::AddItem(LPCTSTR, COLORREF, int) { return -1; }
int CGraphObjectBase::AddPoint(LPCTSTR, BOOL) { return -1; }
void CGraphObjectBase::RemoveItem(int) {}
// Numbering starts again at 1, so ids handed out earlier may come back for other items.
void CGraphObjectBase::RemoveAll() { m_nNextItemId = 1; }
void CGraphObjectBase::Recalculate() {}
void CGraphObjectBase::ClearAll() {}
UINT CGraphObjectBase::GetSlotCount() { return 0; }
void CGraphObjectBase::SetSize(const SIZE& size) {
  m_nWidth = size.cx;
  m_nHeight = size.cy;
}
void CGraphObjectBase::SetCapacity(UINT) {}
void CGraphObjectBase::SetDrawMode(int) {}
BOOL CGraphObjectBase::NeedsFullRedraw() { return FALSE; }
void CGraphObjectBase::SetNeedsFullRedraw(BOOL) {}
void CGraphObjectBase::SetUnitText(LPCTSTR) {}
void CGraphObjectBase::Draw(CDC*) {}
void CGraphObjectBase::Draw(Gdiplus::Graphics*) {}
void CGraphObjectBase::DrawLegend(CDC*, BOOL) {}
void CGraphObjectBase::DrawLegend(Gdiplus::Graphics*) {}
void CGraphObjectBase::DrawUnitText(CDC*) {}
