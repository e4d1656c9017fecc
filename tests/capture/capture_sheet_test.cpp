// The capture settings sheet, the filter page, the filter dialog and its check-box items in
// real windows, worked through the modal-dialog and message-box seams as a person would work
// them; the adapters come from the packet library stand-in reading a list the test writes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "capture_settings_sheet.h"
#include "message_pump.h"
#include "window_shot.h"
#include "resource.h"
#include "transparent_image.h"

namespace {

std::wstring TempFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, path);
  std::wstring folder = std::wstring(path) + L"tarvik-capture-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  ::CloseHandle(h);
}

std::string ReadBytes(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string text(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(h, text.data(), DWORD(text.size()), &got, nullptr);
  ::CloseHandle(h);
  text.resize(got);
  return text;
}

const std::string kLongName(300, 'N');

std::wstring LineText(CListBox& list, int i) {
  CString text;
  list.GetText(i, text);
  return text.GetString();
}

// Whether a modal dialog was ended (its loop is about to return).
struct DialogPeek : CDialog {
  static bool Ended(CDialog& dlg) { return dlg.*(&DialogPeek::m_nModalResult) != -1; }
};

// Runs the sheet or dialog with work done in a person's place; the sheet's work ends it, and a
// filter dialog left open by its work is cancelled.
class SeamTest : public testing::Test {
 public:
  void SetUp() override {
    m_folder = TempFolder();
    m_list = m_folder + L"\\adapters.txt";
    m_log = m_folder + L"\\packet.log";
    WriteBytes(m_list, "{name-1}\tFirst adapter\t2\t0\n"
                       "{name-2}\t\t3\t1\r\n"
                       "{no-block}\tNo address\t-\t0\n"
                       "bad line without fields\n" +
                           kLongName + "\tLong name\t5\t0\n");
    ::DeleteFileW(m_log.c_str());
    ::SetEnvironmentVariableW(L"TARVIK_PACKET_ADAPTERS", m_list.c_str());
    ::SetEnvironmentVariableW(L"TARVIK_PACKET_LOG", m_log.c_str());
    AfxSetMessageBoxHook([this](LPCWSTR text, UINT type) {
      m_boxes.push_back(text);
      m_boxTypes.push_back(type);
      return IDOK;
    });
    AfxSetModalDialogHook([this](CWnd* pWnd) {
      if (auto* pDlg = DYNAMIC_DOWNCAST(CProcessFilterSettingsDlg, pWnd)) {
        ASSERT_FALSE(m_dialogWork.empty()) << "a filter dialog nobody expected";
        auto work = m_dialogWork.front();
        m_dialogWork.erase(m_dialogWork.begin());
        work(*pDlg);
        if (!DialogPeek::Ended(*pDlg)) pDlg->EndDialog(IDCANCEL);
      } else if (auto* pSheet = DYNAMIC_DOWNCAST(CCaptureSettingsPropSheet, pWnd)) {
        m_sheetWork(*pSheet);
      }
    });
  }
  void TearDown() override {
    AfxSetModalDialogHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
    ::SetEnvironmentVariableW(L"TARVIK_PACKET_ADAPTERS", nullptr);
    ::SetEnvironmentVariableW(L"TARVIK_PACKET_LOG", nullptr);
    ::DeleteFileW(m_list.c_str());
    ::DeleteFileW(m_log.c_str());
    ::RemoveDirectoryW(m_folder.c_str());
  }

  INT_PTR RunSheet(BOOL bWithGeneral, std::function<void(CCaptureSettingsPropSheet&)> work) {
    CCaptureSettingsPropSheet sheet(m_settings, bWithGeneral);
    return RunSheet(sheet, std::move(work));
  }
  INT_PTR RunSheet(CCaptureSettingsPropSheet& sheet, std::function<void(CCaptureSettingsPropSheet&)> work) {
    bool ran = false;
    m_sheetWork = [&](CCaptureSettingsPropSheet& s) {
      ran = true;
      work(s);
    };
    INT_PTR result = sheet.DoModal();
    EXPECT_TRUE(ran) << "the sheet did not come up";
    return result;
  }
  // The filter page of a running sheet, shown.
  static CFilterManagerPage& FilterPage(CCaptureSettingsPropSheet& sheet) {
    sheet.SetActivePage(sheet.GetPageCount() - 1);
    return sheet.m_pageFilter;
  }
  static void Click(CWnd& page, int id) { ::SendMessageW(page.GetDlgItem(id)->m_hWnd, BM_CLICK, 0, 0); }
  // The dialog's work: a name and OK.
  static std::function<void(CProcessFilterSettingsDlg&)> NameAndOk(const wchar_t* name) {
    return [name](CProcessFilterSettingsDlg& dlg) {
      dlg.SetDlgItemText(IDC_FILTER_PROCESS_NAME, name);
      ::SendMessageW(dlg.GetDlgItem(IDOK)->m_hWnd, BM_CLICK, 0, 0);
    };
  }
  std::vector<std::wstring> FilterNames() {
    std::vector<std::wstring> names;
    for (CFilterSettings* p : m_settings.m_lstFilters) names.push_back(p->m_strProcessName.GetString());
    return names;
  }

  CProjectSettings m_settings;
  std::wstring m_folder, m_list, m_log;
  std::vector<std::wstring> m_boxes;
  std::vector<UINT> m_boxTypes;
  std::function<void(CCaptureSettingsPropSheet&)> m_sheetWork;
  std::vector<std::function<void(CProcessFilterSettingsDlg&)>> m_dialogWork;
};

using Names = std::vector<std::wstring>;

TEST_F(SeamTest, GeneralPageListsTheAdaptersAllCheckedAtEachOpeningAndCollectsThem) {
  struct Line {
    std::wstring text;
    DWORD data;
    int check;
  };
  const std::vector<Line> expected = {
      {L"First adapter", 2, 1}, {L"", 3, 1}, {L"No address", 0, 0}, {L"Long name", 5, 1}};
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(testing::Message() << "opening " << opening);
    INT_PTR result = RunSheet(TRUE, [&](CCaptureSettingsPropSheet& sheet) {
      CCheckListBox& list = sheet.m_pageGeneral.m_wndAdapterList;
      ASSERT_EQ(list.GetCount(), static_cast<int>(expected.size()));
      for (int i = 0; i < list.GetCount(); ++i) {
        EXPECT_EQ(LineText(list, i), expected[size_t(i)].text) << i;
        EXPECT_EQ(static_cast<DWORD>(list.GetItemData(i)), expected[size_t(i)].data) << i;
        EXPECT_EQ(list.GetCheck(i), expected[size_t(i)].check) << i;
      }
      list.SetCheck(0, 0);  // whatever is unchecked here is checked again next time
      sheet.PressButton(PSBTN_OK);
    });
    EXPECT_EQ(result, IDOK);
  }
  EXPECT_EQ(ReadBytes(m_log), "create\nrefresh\ndestroy\ncreate\nrefresh\ndestroy\n");
}

TEST_F(SeamTest, SelectionEntriesCarryNameIdCheckAndFlag) {
  CCaptureSettingsPropSheet sheet(m_settings, TRUE);
  ASSERT_EQ(RunSheet(sheet,
                     [](CCaptureSettingsPropSheet& s) {
                       s.m_pageGeneral.m_wndAdapterList.SetCheck(1, 0);
                       s.PressButton(PSBTN_OK);
                     }),
            IDOK);
  const CCaptureAdapterArray& selection = sheet.m_pageGeneral.m_arrSelection;
  ASSERT_EQ(selection.size(), 4u);
  const struct {
    std::string name;
    DWORD id, enable, flag;
  } expected[] = {{"{name-1}", 2, 1, 0}, {"{name-2}", 3, 0, 1}, {"", 0, 0, 0}, {kLongName.substr(0, 268), 5, 1, 0}};
  for (size_t i = 0; i < selection.size(); ++i) {
    EXPECT_EQ(std::string(selection[i].szName), expected[i].name) << i;
    EXPECT_EQ(selection[i].dwId, expected[i].id) << i;
    EXPECT_EQ(selection[i].bEnable, expected[i].enable) << i;
    EXPECT_EQ(selection[i].dwFlag, expected[i].flag) << i;
  }
}

TEST_F(SeamTest, CancelStillReleasesTheLibraryAndLabelShowsTheFreeMemory) {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  const double expectedMB = double(status.ullAvailPhys / 1048576);
  std::wstring label;
  EXPECT_EQ(RunSheet(TRUE,
                     [&](CCaptureSettingsPropSheet& sheet) {
                       wchar_t text[256] = {};
                       ::GetDlgItemTextW(sheet.m_pageGeneral.m_hWnd, IDC_LOG_BUFFER_LABEL, text, 256);
                       label = text;
                       sheet.PressButton(PSBTN_CANCEL);
                     }),
            IDCANCEL);
  const std::wstring prefix = L"Specify the size of log buffer ( available physical memory: ";
  ASSERT_EQ(label.rfind(prefix, 0), 0u) << label.c_str();
  const double shownMB = _wtof(label.c_str() + prefix.size());
  EXPECT_NEAR(shownMB, expectedMB, expectedMB * 0.2 + 64) << label.c_str();
  EXPECT_EQ(label.substr(label.size() - 2), L"):");
  EXPECT_EQ(ReadBytes(m_log), "create\nrefresh\ndestroy\n");
}

TEST_F(SeamTest, BufferSizeMustBeAnIntegerFromOneToHundred) {
  const struct {
    const wchar_t* text;
    bool accepted;
    DWORD stored;
  } cases[] = {{L"0", false, 10}, {L"101", false, 10}, {L"abc", false, 10}, {L"1", true, 1}, {L"100", true, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.text);
    m_settings.m_nLogBufferSize = 10;
    m_boxes.clear();
    std::wstring shown;
    INT_PTR result = RunSheet(TRUE, [&](CCaptureSettingsPropSheet& sheet) {
      wchar_t text[16] = {};
      ::GetDlgItemTextW(sheet.m_pageGeneral.m_hWnd, IDC_LOG_BUFFER_SIZE, text, 16);
      shown = text;
      ::SetDlgItemTextW(sheet.m_pageGeneral.m_hWnd, IDC_LOG_BUFFER_SIZE, c.text);
      sheet.PressButton(PSBTN_OK);
      if (!m_boxes.empty()) sheet.PressButton(PSBTN_CANCEL);  // the page stayed: leave it
    });
    EXPECT_EQ(shown, L"10") << "the page shows the settings' size";
    EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
    EXPECT_EQ(m_boxes.size(), c.accepted ? 0u : 1u);
    EXPECT_EQ(m_settings.m_nLogBufferSize, c.stored);
  }
}

TEST_F(SeamTest, FilterEditsActAtOnceAndCancelPutsTheListBack) {
  struct Case {
    const char* name;
    Names before;
    std::function<void(SeamTest&, CCaptureSettingsPropSheet&)> work;
    int button;
    Names after;
  };
  auto add = [](const wchar_t* name) {
    return [name](SeamTest& t, CCaptureSettingsPropSheet& sheet) {
      CFilterManagerPage& page = FilterPage(sheet);
      t.m_dialogWork.push_back(NameAndOk(name));
      Click(page, IDC_FILTER_NEW);
    };
  };
  auto removeFirst = [](SeamTest&, CCaptureSettingsPropSheet& sheet) {
    CFilterManagerPage& page = FilterPage(sheet);
    page.m_wndFilterList.SetCurSel(0);
    Click(page, IDC_FILTER_REMOVE);
  };
  const Case cases[] = {
      {"add, Cancel, empty before", {}, add(L"alpha.exe"), PSBTN_CANCEL, {}},
      {"add, OK", {}, add(L"alpha.exe"), PSBTN_OK, {L"alpha.exe"}},
      {"remove, Cancel", {L"a.exe", L"b.exe"}, removeFirst, PSBTN_CANCEL, {L"a.exe", L"b.exe"}},
      {"remove and add, OK",
       {L"a.exe", L"b.exe"},
       [&](SeamTest& t, CCaptureSettingsPropSheet& s) {
         removeFirst(t, s);
         add(L"c.exe")(t, s);
       },
       PSBTN_OK,
       {L"b.exe", L"c.exe"}},
      {"page never shown", {L"a.exe"}, [](SeamTest& t, CCaptureSettingsPropSheet&) { t.m_settings.AddFilter(TRUE, L"late"); },
       PSBTN_CANCEL, {L"a.exe", L"late"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_settings.ClearFilters();
    for (const auto& name : c.before) {
      CFilterSettings* p = m_settings.AddFilter(FALSE, name.c_str());
      p->m_dwFileMask = 0x123;
    }
    Names during;
    RunSheet(TRUE, [&](CCaptureSettingsPropSheet& sheet) {
      c.work(*this, sheet);
      during = FilterNames();
      sheet.PressButton(c.button);
    });
    EXPECT_EQ(FilterNames(), c.after);
    for (CFilterSettings* p : m_settings.m_lstFilters) {
      const bool old = std::find(c.before.begin(), c.before.end(), p->m_strProcessName.GetString()) != c.before.end();
      if (old) {
        EXPECT_EQ(p->m_dwFileMask, 0x123u) << "a kept or restored record keeps its fields";
      }
    }
    if (c.button == PSBTN_CANCEL && std::string(c.name) != "page never shown") {
      EXPECT_NE(during, c.before) << "the edit reached the settings while the sheet was up";
    }
  }
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SeamTest, FilterDialogRefusesEmptyAndDuplicateNamesButNotItsOwn) {
  m_settings.AddFilter(TRUE, L"Alpha.exe");
  m_settings.AddFilter(TRUE, L"beta.exe");
  RunSheet(FALSE, [&](CCaptureSettingsPropSheet& sheet) {
    CFilterManagerPage& page = FilterPage(sheet);
    m_dialogWork.push_back(NameAndOk(L"ALPHA.EXE"));
    Click(page, IDC_FILTER_NEW);
    m_dialogWork.push_back(NameAndOk(L""));
    Click(page, IDC_FILTER_NEW);
    // Edit keeping its own name, and Edit taking another line's name.
    page.m_wndFilterList.SetCurSel(0);
    m_dialogWork.push_back([](CProcessFilterSettingsDlg& dlg) {
      ::SendMessageW(dlg.GetDlgItem(IDOK)->m_hWnd, BM_CLICK, 0, 0);
      EXPECT_TRUE(DialogPeek::Ended(dlg)) << "its own name is no duplicate";
    });
    Click(page, IDC_FILTER_EDIT);
    m_dialogWork.push_back(NameAndOk(L"BETA.exe"));
    Click(page, IDC_FILTER_EDIT);
    sheet.PressButton(PSBTN_OK);
  });
  EXPECT_EQ(m_boxes, (std::vector<std::wstring>{L"The filter already exists!", L"Please enter the process name!",
                                                 L"The filter already exists!"}));
  for (UINT type : m_boxTypes) EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(FilterNames(), (Names{L"Alpha.exe", L"beta.exe"}));
  EXPECT_TRUE(m_dialogWork.empty());
}

// The dialog's grid: groups and items as a table of (group, mask) from the dialog's masks.
std::vector<DWORD> GridMasks(CProcessFilterSettingsDlg& dlg) {
  std::vector<DWORD> masks;
  for (int g = 0; g < dlg.m_wndPropList.GetPropertyCount(); ++g) {
    CMFCPropertyGridProperty* group = dlg.m_wndPropList.GetProperty(g);
    DWORD mask = 0;
    for (int i = 0; i < group->GetSubItemsCount(); ++i) {
      auto* item = DYNAMIC_DOWNCAST(CCheckBoxProp, group->GetSubItem(i));
      if (item && item->IsChecked()) mask |= static_cast<DWORD>(item->GetData());
    }
    masks.push_back(mask);
  }
  return masks;
}

TEST_F(SeamTest, FilterDialogGridHoldsTheThreeMasksAndStoresThemBack) {
  std::vector<std::wstring> groupNames, firstItems;
  std::vector<int> counts;
  RunSheet(FALSE, [&](CCaptureSettingsPropSheet& sheet) {
    CFilterManagerPage& page = FilterPage(sheet);
    // New with the defaults.
    m_dialogWork.push_back([&](CProcessFilterSettingsDlg& dlg) {
      EXPECT_EQ(GridMasks(dlg), (std::vector<DWORD>{0x1D, 0xF85, 0x3F}));
      for (int g = 0; g < dlg.m_wndPropList.GetPropertyCount(); ++g) {
        CMFCPropertyGridProperty* group = dlg.m_wndPropList.GetProperty(g);
        groupNames.push_back(group->GetName());
        counts.push_back(group->GetSubItemsCount());
        firstItems.push_back(group->GetSubItem(0)->GetName());
      }
      EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_FILTER_ENABLE), 1u);
      NameAndOk(L"defaults.exe")(dlg);
    });
    Click(page, IDC_FILTER_NEW);
    // New with nothing checked.
    m_dialogWork.push_back([&](CProcessFilterSettingsDlg& dlg) {
      for (int g = 0; g < dlg.m_wndPropList.GetPropertyCount(); ++g)
        for (int i = 0; i < dlg.m_wndPropList.GetProperty(g)->GetSubItemsCount(); ++i)
          dlg.m_wndPropList.GetProperty(g)->GetSubItem(i)->SetValue(COleVariant(0L, VT_I4));
      NameAndOk(L"none.exe")(dlg);
    });
    Click(page, IDC_FILTER_NEW);
    // Edit the first: its masks are shown, one item toggled by the space key, OK.
    page.m_wndFilterList.SetCurSel(0);
    m_dialogWork.push_back([&](CProcessFilterSettingsDlg& dlg) {
      EXPECT_EQ(GridMasks(dlg), (std::vector<DWORD>{0x1D, 0xF85, 0x3F}));
      CMFCPropertyGridProperty* openKey = dlg.m_wndPropList.GetProperty(0)->GetSubItem(1);  // registry 0x2
      dlg.m_wndPropList.SetCurSel(openKey);
      ::SendMessageW(dlg.m_wndPropList.m_hWnd, WM_CHAR, L' ', 1);
      ::SendMessageW(dlg.GetDlgItem(IDOK)->m_hWnd, BM_CLICK, 0, 0);
    });
    Click(page, IDC_FILTER_EDIT);
    sheet.PressButton(PSBTN_OK);
  });
  EXPECT_EQ(groupNames, (std::vector<std::wstring>{L"Registry Activity Filters", L"File System Activity Filters",
                                                    L"Process & Thread Activity Filters"}));
  EXPECT_EQ(counts, (std::vector<int>{10, 12, 6}));
  EXPECT_EQ(firstItems, (std::vector<std::wstring>{L"CreateKey", L"CreateFile", L"Process Create"}));
  ASSERT_EQ(m_settings.m_lstFilters.size(), 2u);
  CFilterSettings* first = m_settings.m_lstFilters[0];
  CFilterSettings* none = m_settings.m_lstFilters[1];
  EXPECT_EQ(first->m_dwRegistryMask, 0x1Fu);
  EXPECT_EQ(first->m_dwFileMask, 0xF85u);
  EXPECT_EQ(first->m_dwProcessMask, 0x3Fu);
  EXPECT_TRUE(first->m_bEnable);
  EXPECT_EQ(none->m_dwRegistryMask | none->m_dwFileMask | none->m_dwProcessMask, 0u);
}

TEST_F(SeamTest, RenamedFilterKeepsItsRecordAndTakesTheCheck) {
  m_settings.AddFilter(TRUE, L"alpha.exe");
  CFilterSettings* beta = m_settings.AddFilter(TRUE, L"beta.exe");
  RunSheet(FALSE, [&](CCaptureSettingsPropSheet& sheet) {
    CFilterManagerPage& page = FilterPage(sheet);
    page.m_wndFilterList.SetCurSel(1);
    m_dialogWork.push_back(NameAndOk(L"omega.exe"));
    Click(page, IDC_FILTER_EDIT);
    EXPECT_EQ(LineText(page.m_wndFilterList, 1), L"omega.exe");
    // The space key toggles the selected line's box, as a person would.
    page.m_wndFilterList.SetCurSel(1);
    page.m_wndFilterList.SetFocus();
    ::SendMessageW(page.m_wndFilterList.m_hWnd, WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageW(page.m_wndFilterList.m_hWnd, WM_CHAR, L' ', 0);
    EXPECT_EQ(page.m_wndFilterList.GetCheck(1), 0);
    sheet.PressButton(PSBTN_OK);
  });
  ASSERT_EQ(m_settings.m_lstFilters.size(), 2u);
  EXPECT_EQ(m_settings.m_lstFilters[1], beta);
  EXPECT_EQ(beta->m_strProcessName, L"omega.exe");
  EXPECT_FALSE(beta->m_bEnable);
  EXPECT_TRUE(m_settings.m_lstFilters[0]->m_bEnable);
}

// A check-box item of the dialog's grid under the mouse and the keys.
TEST_F(SeamTest, CheckBoxItemTogglesByBoxClickOutsideDoubleClickAndSpaceOnly) {
  CProcessFilterSettingsDlg dlg(nullptr);
  bool ran = false;
  AfxSetModalDialogHook([&](CWnd*) {
    ran = true;
    struct EndOnExit {
      CDialog& d;
      ~EndOnExit() {
        if (!DialogPeek::Ended(d)) d.EndDialog(IDCANCEL);
      }
    } guard{dlg};
    CMFCPropertyGridCtrl& grid = dlg.m_wndPropList;
    auto* item = DYNAMIC_DOWNCAST(CCheckBoxProp, grid.GetProperty(0)->GetSubItem(0));  // CreateKey, checked
    ASSERT_NE(item, nullptr);
    CWindowShot drawn(grid.m_hWnd);  // the grid paints itself once, as on the screen
    CRect box = item->GetCheckRect();
    ASSERT_FALSE(box.IsRectEmpty()) << "the item was drawn";
    const CPoint inBox = box.CenterPoint();
    const CPoint outside(box.right + 20, box.CenterPoint().y);
    auto mouse = [&](UINT message, CPoint pt) {
      ::SendMessageW(grid.m_hWnd, message, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
      ::SendMessageW(grid.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    };
    const struct {
      const char* step;
      std::function<void()> act;
      BOOL checked;
    } steps[] = {
        {"click in the box", [&] { mouse(WM_LBUTTONDOWN, inBox); }, FALSE},
        {"click beside the box", [&] { mouse(WM_LBUTTONDOWN, outside); }, FALSE},
        {"double click outside", [&] { mouse(WM_LBUTTONDBLCLK, outside); }, TRUE},
        {"space", [&] { ::SendMessageW(grid.m_hWnd, WM_CHAR, L' ', 1); }, FALSE},
        {"another character", [&] { ::SendMessageW(grid.m_hWnd, WM_CHAR, L'x', 1); }, FALSE},
    };
    for (const auto& s : steps) {
      s.act();
      EXPECT_EQ(item->IsChecked(), s.checked) << s.step;
      EXPECT_FALSE(item->IsInPlaceEditing()) << s.step << ": no editor opens";
    }
    EXPECT_TRUE(item->PushChar(L'q')) << "every character is handled";
    item->SetValue(COleVariant(0x10000L, VT_I4));
    EXPECT_FALSE(item->IsChecked()) << "only the low 16 bits count";
    item->SetValue(COleVariant(1L, VT_I4));
    item->Enable(FALSE);
    mouse(WM_LBUTTONDOWN, inBox);
    mouse(WM_LBUTTONDBLCLK, outside);
    item->PushChar(L' ');
    EXPECT_TRUE(item->IsChecked()) << "a disabled item does not change";
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(ran);
}

// A picture whose key-colour pixels let what is behind show, the others its own.
TEST(TransparentImage, KeyColourPixelsShowTheBackground) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, 0));
  CTransparentImage image;  // key RGB(255, 0, 0)
  ASSERT_TRUE(image.Create(L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(10, 10, 50, 30), &parent, 1000));
  // 40 x 20: red (the key) on the left, blue on the right.
  HDC screen = ::GetDC(nullptr);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 40, 20);
  HDC mem = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  RECT left = {0, 0, 20, 20}, right = {20, 0, 40, 20};
  HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0)), blue = ::CreateSolidBrush(RGB(0, 0, 255)),
         green = ::CreateSolidBrush(RGB(0, 160, 0));
  ::FillRect(mem, &left, red);
  ::FillRect(mem, &right, blue);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  image.SetBitmap(bitmap);
  image.MoveWindow(10, 10, 40, 20);
  PumpMessages(3);

  // What lies behind: green, put there before the picture paints without erasing.
  HDC dc = ::GetDC(image.m_hWnd);
  RECT all = {0, 0, 40, 20};
  ::FillRect(dc, &all, green);
  ::ReleaseDC(image.m_hWnd, dc);
  image.InvalidateRect(nullptr, FALSE);
  image.UpdateWindow();

  dc = ::GetDC(image.m_hWnd);
  const struct {
    int x, y;
    COLORREF expected;
  } samples[] = {{2, 2, RGB(0, 160, 0)}, {15, 17, RGB(0, 160, 0)}, {25, 5, RGB(0, 0, 255)}, {38, 18, RGB(0, 0, 255)}};
  for (const auto& s : samples)
    EXPECT_EQ(::GetPixel(dc, s.x, s.y), s.expected) << s.x << "," << s.y;
  ::ReleaseDC(image.m_hWnd, dc);
  parent.DestroyWindow();
  ::DeleteObject(red);
  ::DeleteObject(blue);
  ::DeleteObject(green);
  ::DeleteObject(bitmap);
}

}  // namespace
