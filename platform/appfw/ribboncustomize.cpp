/*
 * Lets the user choose which commands a ribbon's quick access toolbar shows. DoModal builds a
 * dialog template in memory and runs it; OnInitDialog copies the command lists from the ribbon
 * into m_all and m_chosen. The button handlers edit m_chosen and then call FillQuick, which keeps
 * row n of the right-hand list equal to m_chosen[n]. The ribbon itself is changed in OnOK alone,
 * so Cancel has nothing to undo.
 */
#include <algorithm>

#include "afxcore.h"
#include "ribbon.h"

IMPLEMENT_DYNAMIC(CMFCRibbonCustomizeDialog, CDialog)

namespace {

// A dialog template built in memory: the framework's own dialog needs no program resource.
class CDialogTemplate {
 public:
  // Lays out the DLGTEMPLATE header word by word in the order Windows reads it. DS_SETFONT obliges
  // the header to end with a point size and a face name.
  CDialogTemplate(LPCWSTR lpszTitle, short cx, short cy) {
    Dword(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    Dword(0);
    m_words.push_back(0);  // item count, filled in by Get
    for (short v : {short(0), short(0), cx, cy}) m_words.push_back(static_cast<WORD>(v));
    m_words.push_back(0);  // no menu
    m_words.push_back(0);  // the dialog class
    Text(lpszTitle);
    m_words.push_back(8);
    Text(L"MS Shell Dlg");
  }
  // wClass: the predefined class atom (0x80 button, 0x82 static, 0x83 list box).
  void Add(WORD wClass, DWORD dwStyle, short x, short y, short cx, short cy, WORD nID, LPCWSTR lpszText) {
    if (m_words.size() % 2) m_words.push_back(0);  // items start on a DWORD boundary
    Dword(dwStyle | WS_CHILD | WS_VISIBLE);
    Dword(0);
    for (short v : {x, y, cx, cy}) m_words.push_back(static_cast<WORD>(v));
    m_words.push_back(nID);
    // 0xFFFF announces that the next word is a class atom and not the start of a class name.
    m_words.push_back(0xFFFF);
    m_words.push_back(wClass);
    Text(lpszText);
    m_words.push_back(0);  // no creation data
    ++m_nItems;
  }
  LPCDLGTEMPLATEW Get() {
    // The style and extended style fill words 0 to 3, so the item count is word 4. The returned
    // pointer leads into m_words and goes stale with the next Add or when this object dies.
    m_words[4] = m_nItems;
    return reinterpret_cast<LPCDLGTEMPLATEW>(m_words.data());
  }

 private:
  void Dword(DWORD d) {
    m_words.push_back(LOWORD(d));
    m_words.push_back(HIWORD(d));
  }
  void Text(LPCWSTR s) {
    for (; *s; ++s) m_words.push_back(*s);
    m_words.push_back(0);
  }
  std::vector<WORD> m_words;
  WORD m_nItems = 0;
};

constexpr WORD kButton = 0x80;
constexpr WORD kStatic = 0x82;
constexpr WORD kListBox = 0x83;
// LBS_SORT must stay out: OnRemove uses a row number as an index into m_chosen, which holds only
// while rows keep insertion order.
constexpr DWORD kListStyle = WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// Drops each mnemonic marker and keeps the character after it, so "&Save && Close" becomes "Save &
// Close". A single & at the very end marks nothing and is kept.
CString StripMnemonics(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] == L'&' && i + 1 < text.GetLength()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMFCRibbonCustomizeDialog, CDialog)
  ON_BN_CLICKED(IDC_ADD, &CMFCRibbonCustomizeDialog::OnAdd)
  ON_BN_CLICKED(IDC_REMOVE, &CMFCRibbonCustomizeDialog::OnRemove)
  ON_BN_CLICKED(IDC_RESET, &CMFCRibbonCustomizeDialog::OnReset)
  ON_LBN_DBLCLK(IDC_COMMANDS, &CMFCRibbonCustomizeDialog::OnAdd)
END_MESSAGE_MAP()

CMFCRibbonCustomizeDialog::CMFCRibbonCustomizeDialog(CWnd* pParent, CMFCRibbonBar* pRibbon) : m_pRibbon(pRibbon) {
  m_pParentWnd = pParent;
}

INT_PTR CMFCRibbonCustomizeDialog::DoModal() {
  if (!m_pRibbon) return -1;
  CDialogTemplate t(L"Customize", 320, 182);
  t.Add(kStatic, SS_LEFT, 7, 7, 130, 9, 0xFFFF, L"&Commands:");
  t.Add(kListBox, kListStyle, 7, 18, 130, 134, IDC_COMMANDS, L"");
  t.Add(kButton, BS_PUSHBUTTON | WS_TABSTOP, 143, 50, 50, 14, IDC_ADD, L"&Add >>");
  t.Add(kButton, BS_PUSHBUTTON | WS_TABSTOP, 143, 68, 50, 14, IDC_REMOVE, L"<< &Remove");
  t.Add(kStatic, SS_LEFT, 199, 7, 114, 9, 0xFFFF, L"&Quick Access Toolbar:");
  t.Add(kListBox, kListStyle, 199, 18, 114, 134, IDC_QUICK, L"");
  t.Add(kButton, BS_PUSHBUTTON | WS_TABSTOP, 7, 161, 50, 14, IDC_RESET, L"Re&set");
  t.Add(kButton, BS_DEFPUSHBUTTON | WS_TABSTOP, 209, 161, 50, 14, IDOK, L"OK");
  t.Add(kButton, BS_PUSHBUTTON | WS_TABSTOP, 263, 161, 50, 14, IDCANCEL, L"Cancel");
  HWND hParent = AfxGetSafeOwner(m_pParentWnd);
  m_bModal = TRUE;
  m_nModalResult = -1;
  // The hook has to be set first, because the dialog call creates the window and returns only
  // after the dialog has closed.
  AfxHookWindowCreate(this);
  INT_PTR r = ::DialogBoxIndirectParamW(AfxGetResourceHandle(), t.Get(), hParent, AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  m_bModal = FALSE;
  if (hParent) ::SetActiveWindow(hParent);
  return r;
}

// Ribbon elements are searched before the application button's menu items; an ID found in neither
// yields an empty string.
CString CMFCRibbonCustomizeDialog::CommandText(UINT nID) const {
  if (CMFCRibbonBaseElement* e = m_pRibbon->FindByID(nID)) return StripMnemonics(e->GetText());
  for (const auto& item : m_pRibbon->GetApplicationButton()->GetMenuItems())
    if (item.nID == nID) return StripMnemonics(item.strText);
  return CString();
}

BOOL CMFCRibbonCustomizeDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_all = m_pRibbon->GetAllCommands();
  m_chosen = m_pRibbon->GetQuickAccessCommands();
  HWND list = ::GetDlgItem(m_hWnd, IDC_COMMANDS);
  for (UINT id : m_all) {
    CString text = CommandText(id);
    int i = static_cast<int>(::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString())));
    ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), id);
  }
  FillQuick();
  return TRUE;
}

// Resetting the list also drops its selection, so OnAdd and OnRemove select a row again
// afterwards.
void CMFCRibbonCustomizeDialog::FillQuick() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_QUICK);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (UINT id : m_chosen) {
    CString text = CommandText(id);
    int i = static_cast<int>(::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString())));
    ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), id);
  }
}

void CMFCRibbonCustomizeDialog::OnAdd() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_COMMANDS);
  LRESULT sel = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR) return;
  UINT id = static_cast<UINT>(::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
  if (std::find(m_chosen.begin(), m_chosen.end(), id) != m_chosen.end()) return;
  m_chosen.push_back(id);
  FillQuick();
  ::SendDlgItemMessageW(m_hWnd, IDC_QUICK, LB_SETCURSEL, m_chosen.size() - 1, 0);
}

void CMFCRibbonCustomizeDialog::OnRemove() {
  LRESULT sel = ::SendDlgItemMessageW(m_hWnd, IDC_QUICK, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR || sel >= static_cast<LRESULT>(m_chosen.size())) return;
  m_chosen.erase(m_chosen.begin() + sel);
  FillQuick();
  // Removing row 2 of three leaves two rows, and min(2, 1) selects row 1. Removing row 0 selects
  // the new row 0.
  if (!m_chosen.empty())
    ::SendDlgItemMessageW(m_hWnd, IDC_QUICK, LB_SETCURSEL, std::min<size_t>(static_cast<size_t>(sel), m_chosen.size() - 1), 0);
}

void CMFCRibbonCustomizeDialog::OnReset() {
  m_chosen = m_pRibbon->GetDefaultQuickAccessCommands();
  FillQuick();
}

void CMFCRibbonCustomizeDialog::OnOK() {
  m_pRibbon->SetQuickAccessCommands(m_chosen);
  CDialog::OnOK();
}
