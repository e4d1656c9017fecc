// The tree the parser builds from well-formed, sloppy and damaged pages, and the code page it
// reads a page's bytes in.
#include <gtest/gtest.h>

#include <string>

#include "html_dom.h"
#include "html_layout.h"
#include "html_style.h"

using namespace htmlview;

namespace {

std::wstring Dump(const wchar_t* html) { return DumpTree(*ParseHtml(html)); }

struct TreeCase {
  const char* what;
  const wchar_t* html;
  const wchar_t* tree;
};

const TreeCase kTrees[] = {
    {"p ends at the next block", L"<p>a<p>b<div>c</div>",
     L"<p>\n  \"a\"\n<p>\n  \"b\"\n<div>\n  \"c\"\n"},
    {"li ends at li, lists at their parent's end", L"<ul><li>a<li>b</ul>x",
     L"<ul>\n  <li>\n    \"a\"\n  <li>\n    \"b\"\n\"x\"\n"},
    {"cells and rows end each other", L"<table><tr><td>1<td>2<tr><th>3</table>",
     L"<table>\n  <tr>\n    <td>\n      \"1\"\n    <td>\n      \"2\"\n  <tr>\n    <th>\n      \"3\"\n"},
    {"a p inside a cell is not closed by the table's next cell",
     L"<p>x<table><tr><td><p>y<td>z</table>",
     L"<p>\n  \"x\"\n<table>\n  <tr>\n    <td>\n      <p>\n        \"y\"\n    <td>\n      \"z\"\n"},
    {"stray end tags are dropped", L"</b>a</i><b>c</span>d</b>e",
     L"\"a\"\n<b>\n  \"cd\"\n\"e\"\n"},
    {"entities of the subset; others literal",
     L"&amp;&lt;&gt;&quot;&apos;&nbsp;&copy;&reg;&#65;&#x42;&#x1F600;&bogus;&amp",
     L"\"&<>\"'\u00A0\u00A9\u00AEAB\U0001F600&bogus;&amp\"\n"},
    {"script is dropped, style and comments kept",
     L"<script>document.write('<b>x</b>')</script><style>p{}</style><!-- note -->t",
     L"<style>\n  \"p{}\"\n<!-- note -->\n\"t\"\n"},
    {"names case-insensitive; quoted, bare and empty values",
     L"<A HREF='x y' Class=c1 nowrap TITLE=\"&lt;\">k</a>",
     L"<a href=\"x y\" class=\"c1\" nowrap=\"\" title=\"<\">\n  \"k\"\n"},
    {"void elements hold nothing", L"<p>a<br>b<img src=i.gif>c<hr>d",
     L"<p>\n  \"a\"\n  <br>\n  \"b\"\n  <img src=\"i.gif\">\n  \"c\"\n<hr>\n\"d\"\n"},
    {"a lone < is text; doctype dropped", L"<!DOCTYPE html>1 < 2 <3",
     L"\"1 < 2 <3\"\n"},
    {"title text keeps markup as text", L"<title>a<b>&amp;</title>",
     L"<title>\n  \"a<b>&\"\n"},
    {"a cell straight in a table gets a row", L"<table><td>1<tbody><th>2</table>",
     L"<table>\n  <tr>\n    <td>\n      \"1\"\n  <tbody>\n    <tr>\n      <th>\n        \"2\"\n"},
    {"html and body named twice merge", L"<html><body bgcolor=red><body text=x>a</html>",
     L"<html>\n  <body bgcolor=\"red\" text=\"x\">\n    \"a\"\n"},
};

TEST(HtmlParser, BuildsTheTreeBrowsersBuild) {
  for (const TreeCase& c : kTrees) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Dump(c.html), c.tree);
  }
}

TEST(HtmlParser, DeepNestingIsFlattenedPastTheLimit) {
  std::wstring html;
  for (int i = 0; i < 10000; ++i) html += L"<div>";
  html += L"deep";
  for (int i = 0; i < 10000; ++i) html += L"</div>";
  auto root = ParseHtml(html);
  int depth = 0;
  const Node* n = root.get();
  while (!n->children.empty() && n->children.front()->type == NodeType::Element) {
    n = n->children.front().get();
    ++depth;
  }
  EXPECT_EQ(depth, kMaxNesting);
  // The deepest element's parent holds the rest side by side, the text at the end.
  ASSERT_NE(n->parent, nullptr);
  EXPECT_EQ(n->parent->children.size(), 10000u - kMaxNesting + 2);
  EXPECT_EQ(n->parent->children.back()->text, L"deep");
}

// Token soup from the subset's own pieces, in a fixed pseudo-random order: whatever the mix, the
// page is parsed, styled, laid out at several widths and hit-tested without trouble.
TEST(HtmlParser, TokenSoupIsLaidOutAtAnyWidth) {
  const wchar_t* kPieces[] = {
      L"<p>", L"</p>", L"<div>", L"</div>", L"<table>", L"</table>", L"<tr>", L"<td>", L"<th width=40%>", L"</td>",
      L"<ul>", L"<ol>", L"<li>", L"</ul>", L"<br>", L"<hr>", L"<img src=x.gif align=left width=30 height=90>",
      L"<img src=y.gif align=right>", L"<img>", L"<a href=x>", L"</a>", L"<b>", L"</b>", L"<span style='display:block'>",
      L"</span>", L"<h1>", L"</h1>", L" ", L"word ", L"Averyveryverylongunbreakableword", L"\u4E2D\u6587\u5B57",
      L"&amp;", L"&nbsp;", L"<!-- c -->", L"<style>td{padding:3px;border:1px solid} p{margin:-5px}</style>",
      L"<td width=500>", L"<table width=10 cellspacing=5 border=2>", L"<div style='width:50%;padding:4px'>",
      L"<p style='line-height:3;white-space:nowrap'>", L"<li style='list-style:square'>", L"<", L">", L"\"", L"=",
      L"<span><div>", L"</div></span>", L"<td width='0'>", L"<div style='border:60px solid red'>",
      L"<b style='font-size:0'>", L"<i style='font-size:300px'>", L"<p style='line-height:0.01'>",
      L"<div style='margin-left:-500px;width:2000px'>", L"<center>", L"<thead>", L"<tfoot>", L"<tbody>",
      L"<img align=left width=1000 height=1>", L"<div style='display:inline'>", L"<li style='display:none'>",
      L"<div style='margin-top:1e400px;height:99999999999px'>", L"<p style='padding-bottom:9e9px'>",
      L"<table cellpadding=2147483647 cellspacing=99999999999 border=-1>", L"<td width=99999999999%>",
  };
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  htmlview::FontCache fonts;
  for (int doc = 0; doc < 300; ++doc) {
    std::wstring html;
    for (int i = 0; i < 300; ++i) html += kPieces[next() % (sizeof kPieces / sizeof kPieces[0])];
    auto root = ParseHtml(html);
    ComputeStyles(root.get(), CollectStyleSheet(root.get()));
    for (int width : {0, 37, 300, 1000}) {
      Layout layout(root.get(), fonts, nullptr, width);
      SIZE size = layout.DocumentSize();
      EXPECT_GE(size.cx, width) << "document " << doc;
      for (int y = 0; y < size.cy; y += 53) layout.HitTest({static_cast<LONG>(next() % (size.cx + 1)), y});
    }
  }
}

std::string Utf8(const wchar_t* s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  out.resize(n - 1);
  return out;
}

TEST(HtmlParser, SurvivesAPageCutAtEveryByte) {
  const std::string page = Utf8(
      L"<!DOCTYPE html><html><head><title>T &amp; t</title><meta charset=\"utf-8\">"
      L"<style>p.c { color: red; border: 1px solid } /* x */ a:link{} td { padding: 1em }</style>"
      L"<script>if(a<b)x()</script></head><body bgcolor='#fff'><!-- c --><p class=c>x&#x41;y\u4E2D\u00E9<br>"
      L"<img src=\"a.gif\" align=left width=20 height=10><table border=1 cellpadding=2 width=300><tr><td width=50%>a"
      L"<td>b c d</table><ul><li>1<li>2<ol><li>x</ol></ul></body></html>");
  htmlview::FontCache fonts;
  for (size_t n = 0; n <= page.size(); ++n) {
    std::string_view cut = std::string_view(page).substr(0, n);
    auto root = ParseHtml(DecodeBytes(cut, DetectCodePage(cut, L"")));
    ASSERT_NE(root, nullptr) << "cut at " << n;
    ComputeStyles(root.get(), CollectStyleSheet(root.get()));
    Layout layout(root.get(), fonts, nullptr, 200);
    EXPECT_GE(layout.DocumentSize().cx, 200) << "cut at " << n;
  }
}

TEST(HtmlParser, DeeplyNestedPagesAreStyledAndLaidOut) {
  for (const wchar_t* open : {L"<div>", L"<span>", L"<table><tr><td>", L"<ul><li>"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(open)));
    std::wstring html;
    for (int i = 0; i < 10000; ++i) html += open;
    html += L"deep";
    auto root = ParseHtml(html);
    ComputeStyles(root.get(), CollectStyleSheet(root.get()));
    htmlview::FontCache fonts;
    Layout layout(root.get(), fonts, nullptr, 800);
    EXPECT_GT(layout.DocumentSize().cy, 0);
  }
}

TEST(HtmlCharset, MetaBomHttpAndDefault) {
  // "中" in GB2312 is D6 D0.
  std::string gb = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>\xD6\xD0";
  EXPECT_EQ(DetectCodePage(gb, L""), 936u);
  std::wstring text = DecodeBytes(gb, DetectCodePage(gb, L""));
  EXPECT_NE(text.find(L"\u4E2D"), std::wstring::npos);

  std::string plain = "<html><body>caf\xE9</body></html>";
  EXPECT_EQ(DetectCodePage(plain, L""), static_cast<UINT>(CP_ACP));

  std::string bom = "\xEF\xBB\xBF" + Utf8(L"<p>\u4E2D");
  EXPECT_EQ(DetectCodePage(bom, L"text/html; charset=big5"), 65001u);
  EXPECT_EQ(DecodeBytes(bom, 65001), L"<p>\u4E2D");

  std::string utf16 = std::string("\xFF\xFE<\0p\0>\0-N", 10);
  EXPECT_EQ(DecodeBytes(utf16, DetectCodePage(utf16, L"")), L"<p>\u4E2D");

  EXPECT_EQ(DetectCodePage("<p>x", L"text/html; Charset=\"Shift_JIS\""), 932u);
  // A meta past the first 1,024 bytes is not looked at.
  std::string late = std::string(1100, ' ') + "<meta charset=gb2312>";
  EXPECT_EQ(DetectCodePage(late, L"text/html; charset=utf-8"), 65001u);
}

TEST(HtmlCharset, NamesOfTheCodePages) {
  struct Case {
    const wchar_t* name;
    UINT cp;
  };
  const Case kNames[] = {{L"UTF-8", 65001}, {L"gb2312", 936}, {L"GBK", 936}, {L"big5", 950}, {L"shift_jis", 932},
                         {L"euc-kr", 949}, {L"windows-874", 874}, {L"windows-1250", 1250}, {L"Windows-1258", 1258},
                         {L"iso-8859-1", 1252}, {L"windows-1259", 0}, {L"klingon", 0}};
  for (const Case& c : kNames) EXPECT_EQ(CodePageFromCharset(c.name), c.cp) << testing::PrintToString(std::wstring(c.name));
}

}  // namespace
