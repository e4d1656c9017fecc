// Selector matching, the cascade's order, values and damaged sheets.
#include <gtest/gtest.h>

#include <string>

#include "html_dom.h"
#include "html_style.h"

using namespace htmlview;

namespace {

struct Page {
  std::unique_ptr<Node> root;
  explicit Page(const wchar_t* html) : root(ParseHtml(html)) {
    StyleSheet sheet;
    for (Node* s = FindElement(root.get(), L"style"); s; s = nullptr) sheet.Parse(TextContent(*s));
    ComputeStyles(root.get(), sheet);
  }
  // The element whose id attribute is `id`.
  const Style& Of(const wchar_t* id) const {
    const Node* n = Find(root.get(), id);
    EXPECT_NE(n, nullptr) << "no element " << testing::PrintToString(std::wstring(id));
    static Style none;
    return n && n->style ? *n->style : none;
  }
  static const Node* Find(const Node* n, const wchar_t* id) {
    if (const std::wstring* v = n->Attr(L"id"); v && *v == id) return n;
    for (auto& c : n->children)
      if (const Node* f = Find(c.get(), id)) return f;
    return nullptr;
  }
};

TEST(HtmlStyle, SelectorsAndSpecificity) {
  Page page(
      L"<style>"
      L".x.y { color: #00f } p.x { color: red } .x { color: green } p { color: gray }"
      L"div span { font-weight: bold } div .d b { font-style: italic }"
      L"h1, h2 { color: rgb(1, 2, 3) } a:link { color: lime } a:hover { color: red }"
      L"#id { color: red } p > b { color: red }"
      L"</style>"
      L"<p id=p1 class=x>a</p><p id=p2 class='y x'>b</p><div id=d1 class=x>c</div><p id=p3>d</p>"
      L"<div><span id=s1>e</span><p class=d><b id=b1>f</b></p></div><span id=s2>g</span>"
      L"<h2 id=h2>h</h2><a id=a1 href=x>i</a><p id=p4><b id=b2>j</b></p>");
  EXPECT_EQ(page.Of(L"p1").color, RGB(255, 0, 0));    // p.x over .x over p
  EXPECT_EQ(page.Of(L"p2").color, RGB(0, 0, 255));    // two classes over p.x
  EXPECT_EQ(page.Of(L"d1").color, RGB(0, 128, 0));
  EXPECT_EQ(page.Of(L"p3").color, RGB(128, 128, 128));
  EXPECT_TRUE(page.Of(L"s1").bold);
  EXPECT_FALSE(page.Of(L"s2").bold);
  EXPECT_TRUE(page.Of(L"b1").italic);
  EXPECT_EQ(page.Of(L"h2").color, RGB(1, 2, 3));
  EXPECT_EQ(page.Of(L"a1").color, RGB(0, 255, 0));    // :hover is outside the subset: its rule is dropped
  EXPECT_EQ(page.Of(L"b2").color, RGB(128, 128, 128));  // ids and child combinators too: p's colour
}

TEST(HtmlStyle, LaterRulesWinAtEqualSpecificityAndStyleAttributesWinOverAll) {
  Page page(
      L"<style>p { color: red } p { color: blue } .k { margin: 3px 4px } </style>"
      L"<p id=p1>a</p><p id=p2 class=k style='color: #0f0; margin-left: 9px'>b</p>");
  EXPECT_EQ(page.Of(L"p1").color, RGB(0, 0, 255));
  const Style& s = page.Of(L"p2");
  EXPECT_EQ(s.color, RGB(0, 255, 0));
  EXPECT_EQ(s.margin[0], 3);
  EXPECT_EQ(s.margin[1], 4);
  EXPECT_EQ(s.margin[3], 9);
}

TEST(HtmlStyle, DamagedSheetKeepsTheRulesBeforeTheDamage) {
  Page page(
      L"<style>p { color: red } div { color: ; margin: } @media print { p { color: blue } } "
      L"span { color: lime } b { color: blue </style>"
      L"<p id=p>a</p><div id=d>b</div><span id=s>c</span><b id=b>d</b>");
  EXPECT_EQ(page.Of(L"p").color, RGB(255, 0, 0));
  EXPECT_EQ(page.Of(L"d").color, RGB(0, 0, 0));
  EXPECT_EQ(page.Of(L"s").color, RGB(0, 255, 0));
  EXPECT_EQ(page.Of(L"b").color, RGB(0, 0, 255));  // the last block runs to the sheet's end
}

TEST(HtmlStyle, ValuesAndInheritance) {
  Page page(
      L"<style>body { font-size: 10pt; font-family: 'Courier New', monospace } .big { font-size: 150% }"
      L".em { font-size: 2em; padding: 1em } .kw { font-size: x-large } .bd { border: 2px solid #123456 }"
      L".nb { border: 2px #123456 } .w { width: 50% } .lh { line-height: 1.5 }"
      L"ul.n { list-style-type: none } .h { display: none } .nw { white-space: nowrap }</style>"
      L"<body><div id=big class=big>a<span id=inner>b</span></div><div id=em class=em>c</div>"
      L"<div id=kw class=kw>d</div><div id=bd class=bd>e</div><div id=nb class=nb>f</div>"
      L"<div id=w class=w>g</div><div id=lh class=lh>h</div><ul id=n class=n><li id=li>i</ul>"
      L"<div id=nw class=nw><span id=nws>j</span></div><table id=t border=3 cellspacing=0 cellpadding=4>"
      L"<tr><td id=td nowrap bgcolor=#ff0000 width=30%>k</table><div id=h class=h>l</div>");
  EXPECT_EQ(page.Of(L"big").fontSize, 20);  // 10pt = 13.33px, 150%
  EXPECT_EQ(page.Of(L"inner").fontSize, 20);
  EXPECT_EQ(page.Of(L"inner").fontFamily, L"Courier New");
  EXPECT_EQ(page.Of(L"em").fontSize, 26);  // 2em of the body's 13px
  EXPECT_EQ(page.Of(L"em").padding[0], 26);  // em of its own size
  EXPECT_EQ(page.Of(L"kw").fontSize, 24);
  EXPECT_EQ(page.Of(L"bd").borderWidth[3], 2);
  EXPECT_EQ(page.Of(L"bd").borderColor[0], RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(page.Of(L"nb").borderWidth[0], 0);  // no style: no border
  EXPECT_EQ(page.Of(L"w").width.unit, Length::Percent);
  EXPECT_EQ(page.Of(L"lh").lineHeight, 20);
  EXPECT_EQ(page.Of(L"li").listStyle, ListStyle::None);
  EXPECT_TRUE(page.Of(L"nws").nowrap);
  EXPECT_EQ(page.Of(L"t").borderWidth[0], 3);
  EXPECT_EQ(page.Of(L"t").borderSpacing, 0);
  EXPECT_EQ(page.Of(L"td").padding[2], 4);
  EXPECT_EQ(page.Of(L"td").borderWidth[1], 1);
  EXPECT_TRUE(page.Of(L"td").nowrap);
  EXPECT_EQ(page.Of(L"td").background, RGB(255, 0, 0));
  EXPECT_EQ(page.Of(L"td").width.value, 30.0f);
  EXPECT_EQ(page.Of(L"h").display, Display::None);
}

TEST(HtmlStyle, BrowserDefaults) {
  Page page(L"<body><a id=a href=x>l</a><a id=n name=x>m</a><ul><li><ul id=u2><li><ul id=u3><li>x</ul></ul></ul>"
            L"<ol id=o></ol><h1 id=h1>h</h1><th id=th>t</th>");
  EXPECT_EQ(page.Of(L"a").color, RGB(0, 0, 0xEE));
  EXPECT_TRUE(page.Of(L"a").underline);
  EXPECT_FALSE(page.Of(L"n").underline);
  EXPECT_EQ(page.Of(L"u2").listStyle, ListStyle::Circle);
  EXPECT_EQ(page.Of(L"u3").listStyle, ListStyle::Square);
  EXPECT_EQ(page.Of(L"u2").padding[3], 40);
  EXPECT_EQ(page.Of(L"u2").margin[0], 0);
  EXPECT_EQ(page.Of(L"o").listStyle, ListStyle::Decimal);
  EXPECT_EQ(page.Of(L"h1").fontSize, 32);
  EXPECT_TRUE(page.Of(L"h1").bold);
}

TEST(HtmlStyle, Colours) {
  struct Case {
    const wchar_t* text;
    COLORREF color;
  };
  const Case kColours[] = {{L"#abc", RGB(0xAA, 0xBB, 0xCC)}, {L"#A0B1C2", RGB(0xA0, 0xB1, 0xC2)},
                           {L"rgb(10, 20,30)", RGB(10, 20, 30)}, {L"rgb(100%,0%,50%)", RGB(255, 0, 128)},
                           {L"Navy", RGB(0, 0, 128)}, {L"orange", RGB(255, 165, 0)}, {L"#12", CLR_INVALID},
                           {L"rgb(1,2)", CLR_INVALID}, {L"bluish", CLR_INVALID}, {L"#ggg", CLR_INVALID}};
  for (const Case& c : kColours) EXPECT_EQ(ParseColor(c.text), c.color) << testing::PrintToString(std::wstring(c.text));
}

}  // namespace
