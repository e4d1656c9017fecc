// The combo box wrapper: entries, selection and the edit's text of a drop-down combo box.
#include <gtest/gtest.h>

#include "host.h"

namespace {

constexpr UINT kIdCombo = 1065;

TEST(ComboBox, EntriesSelectionAndTypedText) {
  CTestHost host;
  ASSERT_TRUE(host.CreateHost(L"Combo", 300, 200));
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, CRect(10, 10, 290, 150), &host, kIdCombo));
  EXPECT_EQ(combo.GetCount(), 0);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  const wchar_t* const entries[] = {L"first", L"second entry", L""};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(combo.AddString(entries[i]), i) << "an unsorted list appends";
  EXPECT_EQ(combo.GetCount(), 3);

  CString text;
  for (int i = 0; i < 3; ++i) {
    combo.GetLBText(i, text);
    EXPECT_STREQ(text, entries[i]);
  }
  text = L"stale";
  combo.GetLBText(3, text);
  EXPECT_STREQ(text, L"") << "an index outside the list gives no text";
  combo.GetLBText(-1, text);
  EXPECT_STREQ(text, L"");

  EXPECT_EQ(combo.SetCurSel(1), 1);
  EXPECT_EQ(combo.GetCurSel(), 1);
  combo.GetWindowText(text);
  EXPECT_STREQ(text, L"second entry") << "the selection shows in the edit";

  // Typing replaces the edit's text; the list's selection goes with it.
  combo.SetWindowText(L"typed by hand");
  combo.GetWindowText(text);
  EXPECT_STREQ(text, L"typed by hand");
  EXPECT_EQ(combo.SetCurSel(-1), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  combo.DestroyWindow();
}

}  // namespace
