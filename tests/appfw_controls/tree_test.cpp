// The tree control with an image list, and the progress bar.
#include <gtest/gtest.h>

#include <string>

#include "crt_format.h"
#include "host.h"

namespace {

// Builds a tree of a thousand numbered items, finds them again by their data word, and checks
// their text, image, parent and removal. Further tests cover the bold state, long texts and a
// progress bar that keeps its position inside its range. The tree fixture makes a new host, tree
// and three-image list for each test, so no items carry over.
constexpr UINT kIdTree = 160;

class TreeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(L"Tree", 300, 400));
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_HASLINES,
                            CRect(0, 0, 300, 400), &host, kIdTree));
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 20));
    // The order fixes the image indexes: 0 application, 1 warning, 2 error. These are shared
    // system icons, so they are not destroyed here.
    for (int i = 0; i < 3; ++i) images.Add(::LoadIconW(nullptr, i == 0 ? IDI_APPLICATION : i == 1 ? IDI_WARNING : IDI_ERROR));
    tree.SetImageList(&images, TVSIL_NORMAL);
  }
  // Depth-first search for the item holding the data word.
  HTREEITEM Find(HTREEITEM hFirst, DWORD_PTR data) {
    // Checks an item before its children, and the children before the next sibling. A null first
    // item, as under a leaf or in an empty tree, skips the loop and gives nullptr.
    for (HTREEITEM h = hFirst; h; h = tree.GetNextSiblingItem(h)) {
      if (tree.GetItemData(h) == data) return h;
      if (HTREEITEM f = Find(tree.GetChildItem(h), data)) return f;
    }
    return nullptr;
  }
  CTestHost host;
  CTreeCtrl tree;
  CImageList images;
};

TEST_F(TreeTest, ThousandItemsBuiltAndSearched) {
  // Ten roots with 99 children each, every item carrying its number as data.
  int number = 0;
  for (int r = 0; r < 10; ++r) {
    HTREEITEM root = tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                                     CrtFormatStringW(L"Root %d", r).c_str(), 0, 0, 0, 0, number++, TVI_ROOT, TVI_LAST);
    ASSERT_NE(root, nullptr);
    for (int c = 0; c < 99; ++c) {
      // This overload takes no data word, so it is set on the next line, where the number also
      // advances. Root r carries r * 100 and its child c carries r * 100 + c + 1: item 734 is
      // child 33 of root 7 and has image 33 % 3 = 0.
      HTREEITEM child = tree.InsertItem(CrtFormatStringW(L"Item %d", number).c_str(), c % 3, c % 3, root);
      tree.SetItemData(child, number++);
    }
  }
  EXPECT_EQ(tree.GetCount(), 1000u);
  EXPECT_EQ(images.GetImageCount(), 3);
  EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), images.GetSafeHandle());

  struct Case { DWORD_PTR data; const wchar_t* text; bool isRoot; };
  const Case kCases[] = {{0, L"Root 0", true}, {734, L"Item 734", false}, {999, L"Item 999", false},
                         {900, L"Root 9", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "data " << c.data);
    HTREEITEM h = Find(tree.GetRootItem(), c.data);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tree.GetItemText(h), CString(c.text));
    EXPECT_EQ(tree.GetParentItem(h) == nullptr, c.isRoot);
    int image = -1, selected = -1;
    ASSERT_TRUE(tree.GetItemImage(h, image, selected));
    // Roots have image 0; the n-th child of a root (from 0) has image n % 3.
    EXPECT_EQ(image, c.isRoot ? 0 : static_cast<int>(c.data % 100 - 1) % 3);
    EXPECT_EQ(image, selected);
  }
  // The numbers run from 0 to 999, so this search visits the whole tree and finds nothing.
  EXPECT_EQ(Find(tree.GetRootItem(), 1000), nullptr);

  // Selecting an item inside a collapsed root shows it; deleting a root takes its children.
  HTREEITEM h = Find(tree.GetRootItem(), 734);
  ASSERT_TRUE(tree.SelectItem(h));
  EXPECT_EQ(tree.GetSelectedItem(), h);
  EXPECT_TRUE(tree.GetItemState(tree.GetParentItem(h), TVIS_EXPANDED) & TVIS_EXPANDED);
  // Removes root 7 with its 99 children, which leaves 900 items. The handle h is invalid from here
  // on.
  tree.DeleteItem(tree.GetParentItem(h));
  EXPECT_EQ(tree.GetCount(), 900u);
  EXPECT_EQ(Find(tree.GetRootItem(), 734), nullptr);
  tree.RedrawWindow();
  CWindowShot shot(tree);
  EXPECT_FALSE(shot.SavePng(CONTROLS_SHOT_DIR, L"tree").empty());
  tree.DeleteAllItems();
  EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(TreeTest, BoldRootsAndLongTexts) {
  HTREEITEM root = tree.InsertItem(L"Activity Processes");
  // The second argument is the mask of state bits to change, so the other bits stay as they are.
  tree.SetItemState(root, TVIS_BOLD, TVIS_BOLD);
  EXPECT_EQ(tree.GetItemState(root, TVIS_BOLD), static_cast<UINT>(TVIS_BOLD));
  std::wstring longText(700, L'x');
  HTREEITEM h = tree.InsertItem(longText.c_str(), root);
  EXPECT_EQ(tree.GetItemText(h).GetLength(), 700);  // longer than the first buffer tried
  EXPECT_TRUE(tree.SetItemText(h, L"short"));
  EXPECT_EQ(tree.GetItemText(h), CString(L"short"));
  EXPECT_EQ(tree.GetItemText(nullptr), CString());
}

TEST(ProgressCtrl, PositionStaysInRange) {
  CTestHost host;
  ASSERT_TRUE(host.CreateHost(L"Progress", 200, 40));
  CProgressCtrl progress;
  ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 190, 30), &host, 1025));
  // Starting at -1 shows that GetRange really writes both ends; 0 to 100 is the default range, as
  // no range is set here.
  int lo = -1, hi = -1;
  progress.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  struct Case { int set; int expected; };
  // Positions outside the range are clamped to the nearer end: 150 becomes 100 and -5 becomes 0.
  const Case kCases[] = {{0, 0}, {37, 37}, {99, 99}, {150, 100}, {-5, 0}};
  for (const Case& c : kCases) {
    progress.SetPos(c.set);
    EXPECT_EQ(progress.GetPos(), c.expected) << "set " << c.set;
  }
}

}  // namespace
