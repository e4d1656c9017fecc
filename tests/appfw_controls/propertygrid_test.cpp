// The property grid: values edited in place and refused when they do not parse, groups that
// collapse and expand, and derived items that change one step: a check box drawn on the name
// and toggled by click and space, a bounded number refusing values out of its range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crt_format.h"
#include "host.h"

namespace {

// Drives a property grid with window messages and checks what each item does with them. The
// fixture builds two groups, General with a text and a number, Events with a check box and a
// bounded count. An edit runs from a click through the in-place editor to OnUpdateValue on Enter,
// and an accepted value comes back to the host as a registered message that it records. Message
// boxes are answered by a hook that stores their text in g_messages, so a refusal can be checked
// without anyone pressing a button.
constexpr UINT kIdGrid = 1012;

// A check box left of the name; the value stays empty and never opens an editor.
class CTestCheckProp : public CMFCPropertyGridProperty {
 public:
  CTestCheckProp(LPCWSTR name, bool checked, DWORD_PTR bit)
      : CMFCPropertyGridProperty(name, COleVariant(checked ? 1L : 0L), nullptr, bit) {}
  // The state lives in the variant's long, and only its low 16 bits count: 1 reads as checked,
  // 0x10000 would not.
  bool Checked() const { return (m_varValue.lVal & 0xFFFF) != 0; }
  CRect m_box;
  // Cuts a square box from the left of the name area and moves the name to its right. A rect of
  // (0, 0, 100, 18) gives a box of (1, 1, 17, 17) and a name starting at x = 18. The box is kept
  // in m_box because the click handlers test against it, so they depend on the item having been
  // drawn.
  void OnDrawName(CDC* pDC, CRect rect) override {
    m_box = rect;
    m_box.DeflateRect(1, 1);
    m_box.right = m_box.left + m_box.Height();
    rect.left = m_box.right + 1;
    CMFCPropertyGridProperty::OnDrawName(pDC, rect);
    ::DrawFrameControl(*pDC, &m_box, DFC_BUTTON, DFCS_BUTTONCHECK | (Checked() ? DFCS_CHECKED : 0));
  }
  void OnDrawValue(CDC*, CRect) override {}
  BOOL OnEdit(LPPOINT) override { return FALSE; }
  void OnClickName(CPoint point) override {
    if (m_bEnabled && m_box.PtInRect(point)) Toggle();
  }
  // Skips the box because the single click that precedes a double click has already toggled there
  // through OnClickName; toggling again would undo it. Outside the box that first click changes
  // nothing, so a double click toggles once in both places.
  BOOL OnDblClk(CPoint point) override {
    if (m_bEnabled && !m_box.PtInRect(point)) Toggle();
    return TRUE;
  }
  // Returns TRUE for every character, also when disabled, so that typing is used up here and does
  // not start an edit.
  BOOL PushChar(UINT nChar) override {
    if (nChar == L' ' && m_bEnabled) Toggle();
    return TRUE;
  }

 private:
  void Toggle() {
    m_varValue = COleVariant(Checked() ? 0L : 1L);
    Redraw();
  }
};

std::vector<std::wstring> g_messages;  // what the message boxes showed (answered through the seam)

// A count that only takes values within [min, max].
class CTestBoundedProp : public CMFCPropertyGridProperty {
 public:
  CTestBoundedProp(LPCWSTR name, long value, long nMin, long nMax)
      : CMFCPropertyGridProperty(name, COleVariant(value)), m_nMin(nMin), m_nMax(nMax) {}
  // Needs an open editor, since it reads the text from m_pWndInPlace. Unchanged text is accepted
  // at once, without the range check or the base class. Text without digits parses as 0, which a
  // range of 0 to 100 lets through, so refusing "abc" is left to the base class. FALSE keeps the
  // editor open.
  BOOL OnUpdateValue() override {
    CString text;
    m_pWndInPlace->GetWindowText(text);
    if (text == FormatProperty()) return TRUE;
    long n = wcstol(text, nullptr, 10);
    if (n < m_nMin || n > m_nMax) {
      AfxMessageBox(CrtFormatStringW(L"Value must be between %d and %d.", int(m_nMin), int(m_nMax)).c_str());
      return FALSE;
    }
    return CMFCPropertyGridProperty::OnUpdateValue();
  }

 private:
  long m_nMin, m_nMax;
};

class CGridHost : public CTestHost {
 public:
  std::vector<CMFCPropertyGridProperty*> m_changed;
  // wParam carries the control id of the grid and lParam the changed property. The stored pointers
  // are not owned and are good only while the grid keeps its items.
  LRESULT OnPropertyChanged(WPARAM wParam, LPARAM lParam) {
    if (wParam == kIdGrid) m_changed.push_back(reinterpret_cast<CMFCPropertyGridProperty*>(lParam));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGridHost, CTestHost)
  ON_REGISTERED_MESSAGE(AFX_WM_PROPERTY_CHANGED, &CGridHost::OnPropertyChanged)
END_MESSAGE_MAP()

class PropertyGridTest : public testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    // Stays installed until TearDown removes it; IDOK is returned at once, so a refused value does
    // not block the test.
    AfxSetMessageBoxHook([](LPCWSTR lpszText, UINT) {
      g_messages.emplace_back(lpszText);
      return IDOK;
    });
    ASSERT_TRUE(host.CreateHost(L"Grid", 320, 300));
    ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(0, 0, 320, 300), &host, kIdGrid));
    grid.EnableHeaderCtrl(FALSE);
    grid.EnableDescriptionArea();
    grid.SetVSDotNetLook();
    grid.MarkModifiedProperties();
    // In MFC the alphabetic mode lists the items without their groups, and the collapse test needs
    // the group rows.
    grid.SetAlphabeticMode(FALSE);
    auto* general = new CMFCPropertyGridProperty(CString(L"General"));
    name = new CMFCPropertyGridProperty(CString(L"Process Name"), COleVariant(L"a.exe"), L"The image name");
    count = new CMFCPropertyGridProperty(CString(L"Buffer size"), COleVariant(16L));
    general->AddSubItem(name);
    general->AddSubItem(count);
    auto* events = new CMFCPropertyGridProperty(CString(L"Events"));
    check = new CTestCheckProp(L"Create File", true, 0x4);
    bounded = new CTestBoundedProp(L"Read File", 7, 0, 100);
    events->AddSubItem(check);
    events->AddSubItem(bounded);
    // The order matters: the collapse test fetches the groups by index 0 and 1 and expects Events
    // to move up when General closes.
    grid.AddProperty(general);
    grid.AddProperty(events);
    PumpMessages();
  }
  void TearDown() override { AfxSetMessageBoxHook(nullptr); }
  // The item must be visible: inside a collapsed group its rectangle is empty and the point would
  // hit something else.
  CPoint ValuePoint(CMFCPropertyGridProperty* p) {
    CRect rc = p->GetRect();
    return CPoint(grid.GetLeftColumnWidth() + 20, rc.top + rc.Height() / 2);
  }
  // Takes the first child window of the grid as the editor, which holds only while the grid has no
  // other child. The tests rely on nullptr meaning that no editor is open.
  HWND Editor() { return ::GetWindow(grid, GW_CHILD); }
  // Clicks the value, types the text into the editor and presses Enter.
  void EditValue(CMFCPropertyGridProperty* p, LPCWSTR text) {
    CPoint pt = ValuePoint(p);
    ClickAt(grid, pt.x, pt.y);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(p->IsInPlaceEditing());
    ASSERT_NE(Editor(), nullptr);
    ::SetWindowTextW(Editor(), text);
    PressKey(Editor(), VK_RETURN);
  }
  // Declared before the grid so that it is destroyed after it, and the parent window outlives its
  // child.
  CGridHost host;
  CMFCPropertyGridCtrl grid;
  CMFCPropertyGridProperty* name = nullptr;
  CMFCPropertyGridProperty* count = nullptr;
  CTestCheckProp* check = nullptr;
  CTestBoundedProp* bounded = nullptr;
};

TEST_F(PropertyGridTest, ValueEditedInPlaceIsTakenOnEnterAndMarked) {
  EXPECT_FALSE(name->IsModified());
  EditValue(name, L"b.exe");
  EXPECT_FALSE(name->IsInPlaceEditing());
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_STREQ(name->GetValue().bstrVal, L"b.exe");
  EXPECT_TRUE(name->IsModified());
  ASSERT_EQ(host.m_changed.size(), 1u);
  EXPECT_EQ(host.m_changed[0], name);
  // Escape leaves the value as it was.
  CPoint pt = ValuePoint(name);
  ClickAt(grid, pt.x, pt.y);
  ::SetWindowTextW(Editor(), L"c.exe");
  PressKey(Editor(), VK_ESCAPE);
  EXPECT_STREQ(name->GetValue().bstrVal, L"b.exe");
  EXPECT_EQ(host.m_changed.size(), 1u);
  name->ResetOriginalValue();
  EXPECT_FALSE(name->IsModified());
}

TEST_F(PropertyGridTest, NumberItemRefusesTextThatIsNoNumber) {
  struct Case { const wchar_t* text; bool taken; long value; };
  // The cases share one item, so each starts from the value the last one left: the empty text is
  // refused after 42 was taken and must leave 42, not 16.
  const Case kCases[] = {{L"abc", false, 16}, {L"42", true, 42}, {L"", false, 42}, {L"-3", true, -3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::wstring(c.text)));
    EditValue(count, c.text);
    EXPECT_EQ(count->IsInPlaceEditing(), !c.taken);
    EXPECT_EQ(count->GetValue().vt, VT_I4);
    EXPECT_EQ(count->GetValue().lVal, c.value);
    // A refused value leaves its editor open; Escape closes it so that the next case starts with a
    // fresh one.
    if (!c.taken) PressKey(Editor(), VK_ESCAPE);
  }
}

TEST_F(PropertyGridTest, BoundedItemRefusesValuesOutOfRange) {
  EditValue(bounded, L"500");
  EXPECT_TRUE(bounded->IsInPlaceEditing());  // the editor stays open for a correction
  EXPECT_EQ(bounded->GetValue().lVal, 7);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], L"Value must be between 0 and 100.");
  // Another row cannot be selected while the value is refused.
  CPoint other = ValuePoint(name);
  ClickAt(grid, other.x, other.y);
  EXPECT_EQ(grid.GetCurSel(), bounded);
  ::SetWindowTextW(Editor(), L"100");
  PressKey(Editor(), VK_RETURN);
  EXPECT_FALSE(bounded->IsInPlaceEditing());
  EXPECT_EQ(bounded->GetValue().lVal, 100);
  // Only the accepted 100 is reported to the host; the refused 500 sends nothing.
  EXPECT_EQ(host.m_changed.size(), 1u);
}

TEST_F(PropertyGridTest, CheckBoxItemTogglesByClickAndSpaceAndNeverEdits) {
  // Drawing is what fills m_box, so the grid is painted before the box is read.
  grid.RedrawWindow();
  ASSERT_FALSE(check->m_box.IsRectEmpty());
  EXPECT_TRUE(check->Checked());
  CPoint box = check->m_box.CenterPoint();
  ClickAt(grid, box.x, box.y);
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(grid.GetCurSel(), check);
  // A click on the value opens no editor.
  CPoint value = ValuePoint(check);
  ClickAt(grid, value.x, value.y);
  EXPECT_FALSE(check->IsInPlaceEditing());
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_FALSE(check->Checked());
  grid.SetFocus();
  PressKey(grid, VK_SPACE, L' ');
  EXPECT_TRUE(check->Checked());
  PressKey(grid, 'X', L'x');  // other characters are taken and change nothing
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(Editor(), nullptr);
  // The state so far: checked, cleared by the box click, set again by space. The double click on
  // the value clears it once more.
  DoubleClickAt(grid, value.x, value.y);
  EXPECT_FALSE(check->Checked());
}

TEST_F(PropertyGridTest, GroupsCollapseAndExpand) {
  auto* general = grid.GetProperty(0);
  auto* events = grid.GetProperty(1);
  // Taken with both groups open, to compare with the layout after everything is expanded again.
  CRect before = check->GetRect();
  CRect g = general->GetRect();
  // The expand box sits in the margin at the left of the group's row.
  ClickAt(grid, g.left + grid.GetRowHeight() / 2, g.top + g.Height() / 2);
  EXPECT_FALSE(general->IsExpanded());
  EXPECT_TRUE(name->GetRect().IsRectEmpty());
  EXPECT_LT(check->GetRect().top, before.top);
  CRect eg = events->GetRect();
  // 60 pixels in is past the expand box, so the double click acts on the group's row itself.
  DoubleClickAt(grid, eg.left + 60, eg.top + eg.Height() / 2);
  EXPECT_FALSE(events->IsExpanded());
  EXPECT_TRUE(check->GetRect().IsRectEmpty());
  grid.SetCurSel(general);
  PressKey(grid, VK_RIGHT);
  EXPECT_TRUE(general->IsExpanded());
  EXPECT_FALSE(name->GetRect().IsRectEmpty());
  // General is already open from the right arrow key; this opens Events, which is still collapsed.
  grid.ExpandAll(TRUE);
  EXPECT_EQ(check->GetRect(), before);
}

TEST_F(PropertyGridTest, Screenshot) {
  name->SetValue(COleVariant(L"changed.exe"));
  grid.SetCurSel(name);
  grid.RedrawWindow();
  CWindowShot shot(grid);
  EXPECT_FALSE(shot.SavePng(CONTROLS_SHOT_DIR, L"property_grid").empty());
}

}  // namespace
