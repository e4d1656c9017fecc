// Box rectangles of laid-out pages: tables, floats, lists, wrapping, margins. Figures that
// depend on the fonts are compared with each other, never with fixed numbers.
#include <gtest/gtest.h>

#include "page_fixture.h"

using namespace htmlview;

namespace {

// The given widths add up to the table's 700, so nothing is left to share out, and the longer text
// in the second row must not move the column edge.
TEST(HtmlLayout, TablePixelColumnsAreKeptExactly) {
  LaidOutPage page(L"<body style='margin:0'><table id=t width=700 cellspacing=0 cellpadding=0 border=0>"
                   L"<tr><td id=a width=150>left</td><td id=b width=550>right</td></tr>"
                   L"<tr><td id=c>x</td><td id=d>a much longer text than the first</td></tr></table>",
                   1000);
  EXPECT_EQ(Width(page.Box(L"t")), 700);
  EXPECT_EQ(Width(page.Box(L"a")), 150);
  EXPECT_EQ(Width(page.Box(L"b")), 550);
  EXPECT_EQ(page.Box(L"b").left, 150);
  EXPECT_EQ(Width(page.Box(L"c")), 150);
  // With no cell spacing the second row starts exactly where the first ends.
  EXPECT_EQ(page.Box(L"a").bottom, page.Box(L"c").top);
}

TEST(HtmlLayout, TablePercentColumnsShareTheTable) {
  LaidOutPage page(L"<body style='margin:0'><table width=400 cellspacing=0 cellpadding=0>"
                   L"<tr><td id=a width='25%'>x</td><td id=b width='75%'>y</td></tr></table>"
                   L"<table width='50%' cellspacing=10 cellpadding=0><tr><td id=c>z</td></tr></table>",
                   800);
  // A quarter of the table's 400 pixels.
  EXPECT_EQ(Width(page.Box(L"a")), 100);
  EXPECT_EQ(Width(page.Box(L"b")), 300);
  // The table takes half of 800, which is 400, and the spacing of 10 on either side of its single
  // cell leaves 380.
  EXPECT_EQ(Width(page.Box(L"c")), 400 - 20);  // half the viewport less the spacing
}

TEST(HtmlLayout, TableColumnsFollowTheirContent) {
  // Room enough: each column at its max-content width, the table no wider than that.
  LaidOutPage wide(L"<body style='margin:0'><table id=t cellspacing=0 cellpadding=0><tr>"
                   L"<td id=a>one</td><td id=b>one two three four</td></tr></table>",
                   1000);
  // A table without a width must not stretch to the viewport.
  EXPECT_LT(Width(wide.Box(L"t")), 1000);
  EXPECT_GT(Width(wide.Box(L"b")), 3 * Width(wide.Box(L"a")));
  EXPECT_EQ(Height(wide.Box(L"a")), Height(wide.Box(L"b")));

  // Too little room: columns shrink toward their min-content, the wrapped one grows taller.
  LaidOutPage narrow(L"<body style='margin:0'><table id=t width=120 cellspacing=0 cellpadding=0><tr>"
                     L"<td id=a>one</td><td id=b>one two three four</td></tr></table>",
                     1000);
  EXPECT_EQ(Width(narrow.Box(L"t")), 120);
  // The same text at 120 pixels needs more lines than in the wide table, which shows that the cell
  // wrapped instead of pushing the table wider.
  EXPECT_GT(Height(narrow.Box(L"b")), Height(wide.Box(L"b")));
  // Cells centre their content in the row.
  RECT row = narrow.Box(L"a");
  // The one-line cell is as tall as its wrapped neighbour, because the cells of a row share its
  // height.
  EXPECT_EQ(Height(row), Height(narrow.Box(L"b")));
}

TEST(HtmlLayout, TenColumnsInANarrowViewportWidenTheDocument) {
  std::wstring html = L"<body style='margin:0'><table id=t><tr>";
  // Each cell holds a single word with no place to break, so its column cannot become narrower
  // than that word.
  for (int i = 0; i < 10; ++i) html += L"<td>Unbreakableword" + std::to_wstring(i) + L"</td>";
  html += L"</tr></table>";
  LaidOutPage page(html, 300);
  EXPECT_GT(Width(page.Box(L"t")), 300);
  // The document's width has to cover the overflow, not just the 300 pixel viewport.
  EXPECT_GE(page.layout->DocumentSize().cx, page.Box(L"t").right);
}

TEST(HtmlLayout, LeftImageFloatsAndTextRunsBesideIt) {
  LaidOutPage page(L"<body style='margin:0'><div id=d><img id=i align=left width=100 height=60>"
                   L"<span id=s>text beside the picture</span></div><p id=p>after</p>",
                   600);
  RECT img = page.Box(L"i"), text = page.Box(L"s"), div = page.Box(L"d");
  EXPECT_EQ(img.left, 0);
  EXPECT_EQ(Width(img), 100);
  EXPECT_EQ(Height(img), 60);
  // The text starts to the right of the picture and above its bottom edge, so it is beside the
  // picture and not below it.
  EXPECT_GE(text.left, img.right);
  EXPECT_LT(text.top, img.bottom);
  EXPECT_GE(div.bottom, img.bottom);  // the block holds its float

  LaidOutPage right(L"<body style='margin:0'><img id=i align=right width=50 height=20>x", 600);
  // A right float ends at the edge of the 600 pixel viewport.
  EXPECT_EQ(right.Box(L"i").right, 600);

  // A word too wide to go beside the picture goes below it; the picture stays where it was.
  LaidOutPage narrow(L"<body style='margin:0'><div style='width:50px'><img id=i align=left width=30 height=20>"
                     L"<span id=w>Averyverylongword</span></div>",
                     600);
  // The picture leaves 50 - 30 = 20 pixels beside it, too few for the word, which therefore starts
  // at or below the picture's 20 pixel height.
  EXPECT_EQ(narrow.Box(L"i").top, 0);
  EXPECT_GE(narrow.Box(L"w").top, 20);
  int pictures = 0;
  for (const PaintItem& item : narrow.layout->Items()) pictures += item.kind == PaintItem::Picture;
  // Moving the word down must not add the picture to the paint list a second time.
  EXPECT_EQ(pictures, 1);
}

TEST(HtmlLayout, NestedListsStepFortyPixels) {
  LaidOutPage page(L"<body style='margin:0'><ul><li id=a>one<ul><li id=b>two<ul><li id=c>three</ul></ul></ul>"
                   L"<ol><li id=d>x<li id=e>y</ol>",
                   600);
  // Each list level adds 40 pixels, and the body margin is 0, so the third level starts at 3 * 40
  // = 120. The ordered list after it is back at the first level.
  EXPECT_EQ(page.Box(L"a").left, 40);
  EXPECT_EQ(page.Box(L"b").left, 80);
  EXPECT_EQ(page.Box(L"c").left, 120);
  EXPECT_EQ(page.Box(L"d").left, 40);
  // The markers sit left of their items, outside them.
  int markers = 0;
  std::wstring numbers;
  for (const PaintItem& item : page.layout->Items()) {
    if (item.kind != PaintItem::Marker) continue;
    ++markers;
    // The item's own box starts after the indent, so its marker has to end at or before that box's
    // left edge.
    EXPECT_LE(item.rect.right, item.node->box.left);
    numbers += item.text;
  }
  // Three bullets and two numbers. Bullets carry no text, so the joined string holds just the
  // numbers, in item order.
  EXPECT_EQ(markers, 5);
  EXPECT_EQ(numbers, L"1.2.");
}

TEST(HtmlLayout, TextWrapsAtSpacesAndBetweenCjkCharacters) {
  LaidOutPage latin(L"<body style='margin:0'><div style='width:100px'><span id=s>one two three four five six</span></div>"
                    L"<span id=one>one</span>",
                    600);
  // More than twice the height of a single line means at least three lines.
  EXPECT_GT(Height(latin.Box(L"s")), 2 * Height(latin.Box(L"one")));
  EXPECT_LE(latin.Box(L"s").right, 100);

  // Forty characters without a space, so wrapping can only come from breaks between the characters
  // themselves.
  std::wstring cjk = L"<body style='margin:0'><div style='width:100px'><span id=s>";
  for (int i = 0; i < 40; ++i) cjk += L"\u4E2D";
  cjk += L"</span></div><span id=one>\u4E2D</span><div style='width:100px;white-space:nowrap'><span id=n>";
  for (int i = 0; i < 40; ++i) cjk += L"\u4E2D";
  cjk += L"</span></div>";
  LaidOutPage page(cjk, 600);
  EXPECT_GT(Height(page.Box(L"s")), 2 * Height(page.Box(L"one")));
  EXPECT_LE(page.Box(L"s").right, 100);
  EXPECT_EQ(Height(page.Box(L"n")), Height(page.Box(L"one")));  // nowrap keeps one line
  // Since it may not break, the line runs out past its 100 pixel block.
  EXPECT_GT(page.Box(L"n").right, 100);
}

TEST(HtmlLayout, BreaksMakeLinesAndSpacesCollapse) {
  LaidOutPage page(L"<body style='margin:0'><div id=one>a</div><div id=two>a<br>b</div><div id=three>a<br><br>b</div>"
                   L"<div id=lead>  \n <span id=x>x</span>   <span id=y>y</span></div>"
                   L"<div id=center style='text-align:center'><span id=c>mid</span></div>"
                   L"<div id=right align=right><span id=r>end</span></div>",
                   400);
  // The height of a one-line block serves as the unit, so the checks hold for any font.
  int line = Height(page.Box(L"one"));
  EXPECT_GT(line, 0);
  EXPECT_EQ(Height(page.Box(L"two")), 2 * line);
  // Two breaks in a row leave an empty line between the letters, and it counts at full height.
  EXPECT_EQ(Height(page.Box(L"three")), 3 * line);
  EXPECT_EQ(Height(page.Box(L"lead")), line);
  // White space at the start of a block, the line feed included, takes no room.
  EXPECT_EQ(page.Box(L"x").left, 0);
  int gap = page.Box(L"y").left - page.Box(L"x").right;
  EXPECT_GT(gap, 0);  // one space, however many were written
  EXPECT_LT(gap, Width(page.Box(L"x")) * 2);
  RECT c = page.Box(L"c");
  // The space left over may be an odd number of pixels, so the two sides may differ by one.
  EXPECT_NEAR(c.left, 400 - c.right, 1);
  EXPECT_EQ(page.Box(L"r").right, 400);
}

TEST(HtmlLayout, SiblingMarginsCollapse) {
  LaidOutPage page(L"<body style='margin:0'><div id=a style='margin-bottom:30px'>a</div>"
                   L"<div id=b style='margin-top:10px'>b</div><div id=c style='margin-top:-5px'>c</div>"
                   L"<div id=h style='display:none'>hidden</div><div id=d style='padding:7px;border:3px solid red'>d</div>",
                   600);
  // Adjoining margins of 30 and 10 give the larger, not their sum of 40.
  EXPECT_EQ(page.Box(L"b").top - page.Box(L"a").bottom, 30);
  // A negative margin pulls the block up, so the two boxes overlap by 5 pixels.
  EXPECT_EQ(page.Box(L"c").top - page.Box(L"b").bottom, -5);
  // Padding of 7 and a border of 3 on both sides add 2 * (7 + 3) = 20. The hidden block between
  // the two takes no part.
  EXPECT_EQ(Height(page.Box(L"d")), Height(page.Box(L"c")) + 20);
  // Padding and border are taken out of the available 600 pixels, not added to them.
  EXPECT_EQ(Width(page.Box(L"d")), 600);
}

TEST(HtmlLayout, ParentAndChildMarginsMeetUnlessSomethingSeparatesThem) {
  LaidOutPage page(L"<body id=body><p id=p>x</p><div id=a><p>y</p></div><div id=b style='padding-top:1px'>"
                   L"<p id=q>z</p></div><div id=c>w</div>",
                   400);
  EXPECT_EQ(page.Box(L"p").top, 16);     // the body's 8 and the paragraph's 16 are one margin
  // The shared margin lies outside the body, so the body's box starts at the same place as the
  // paragraph's.
  EXPECT_EQ(page.Box(L"body").top, 16);
  EXPECT_EQ(page.Box(L"b").top - page.Box(L"a").bottom, 16);  // the inner p's bottom margin passes out
  // The 1 pixel of padding keeps the paragraph's 16 pixel margin inside the block, so the two add
  // up here. Without it the margin would join the one above.
  EXPECT_EQ(page.Box(L"q").top - page.Box(L"b").top, 1 + 16);
  // This block has padding only at its top, so the paragraph's bottom margin still passes out
  // below.
  EXPECT_EQ(page.Box(L"c").top - page.Box(L"b").bottom, 16);
}

TEST(HtmlLayout, LongWordWidensTheDocumentAndHitTestFindsTheInnermostElement) {
  LaidOutPage page(L"<body><p><a id=a href=x><b id=b>Averyveryverylongwordthatdoesnotfit</b></a> tail</p>", 100);
  EXPECT_GT(page.layout->DocumentSize().cx, 100);
  RECT b = page.Box(L"b");
  // The middle of the word lies inside the paragraph, the link and the bold element at once; the
  // deepest of them must be returned.
  Node* hit = page.layout->HitTest({(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->tag, L"b");
  EXPECT_EQ(hit->parent->tag, L"a");
  // The last pixel row of the document still belongs to an element, while a point 50 pixels below
  // the end belongs to none.
  Node* body = page.layout->HitTest({b.left, page.layout->DocumentSize().cy - 1});
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(page.layout->HitTest({5, page.layout->DocumentSize().cy + 50}), nullptr);
}

TEST(HtmlLayout, ImagesTakeGivenNaturalOrPlaceholderSize) {
  auto img = std::make_shared<Image>();
  img->state = Image::Loaded;
  img->width = 40;
  img->height = 20;
  // Only ok.gif yields a loaded picture of 40 by 20. Any other source gets null, which stands for
  // a picture that is not available.
  ImageLookup lookup = [&](const Node& n) -> std::shared_ptr<Image> {
    const std::wstring* src = n.Attr(L"src");
    return src && *src == L"ok.gif" ? img : nullptr;
  };
  LaidOutPage page(L"<img id=a src=ok.gif><img id=b src=ok.gif width=80><img id=c src=bad.gif>"
                   L"<img id=d src=bad.gif width=30 height=10><img id=e src=ok.gif border=2>",
                   600, lookup);
  EXPECT_EQ(Width(page.Box(L"a")), 40);
  EXPECT_EQ(Height(page.Box(L"a")), 20);
  // Only the width is given: 80 is twice the natural 40, so the height doubles from 20 to 40.
  EXPECT_EQ(Height(page.Box(L"b")), 40);  // the aspect kept
  // With neither a picture nor a given size, the box falls back to a placeholder of 16 by 16.
  EXPECT_EQ(Width(page.Box(L"c")), 16);
  EXPECT_EQ(Height(page.Box(L"c")), 16);
  // A given size applies even when there is no picture.
  EXPECT_EQ(Width(page.Box(L"d")), 30);
  // The border is added on both sides: 40 + 2 * 2 = 44.
  EXPECT_EQ(Width(page.Box(L"e")), 44);
}

}  // namespace
