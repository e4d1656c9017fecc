// The export's lines built from a table of cells: extensions, folders, the three formats byte
// for byte, and the conversion to the thread's code page with the character set it declares.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "export_writers.h"

namespace {

// Uses the string's own length, so a zero character inside the text would still count in a
// comparison.
std::wstring W(const CString& s) { return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength())); }

// Cells from a map; a cell not in it is empty.
struct CellTable {
  std::map<std::pair<int, int>, std::wstring> cells;
  // The source keeps a pointer to this table, not a copy of it: the table must outlive the source,
  // and cells added later are seen through it.
  ExportCellSource Source() const {
    return [this](int nRow, int nColumn) {
      auto it = cells.find({nRow, nColumn});
      return it == cells.end() ? CString() : CString(it->second.c_str());
    };
  }
};

ExportColumn Column(int nColumn, LPCWSTR lpszTitle, int nWidth) {
  ExportColumn c;
  c.nColumn = nColumn;
  c.strTitle = lpszTitle;
  c.nWidth = nWidth;
  return c;
}

// Only the endings .txt, .html and .xls in exactly that case are swapped; after any other ending
// in these cases the new one is appended. So "a.TXT" becomes "a.TXT.html", "x.htm" becomes
// "x.htm.txt", and an empty path gives the bare extension.
TEST(ExportBuilders, ExtensionSwapReplacesOnlyAKnownExactEnding) {
  struct Case {
    LPCWSTR path;
    int type;
    LPCWSTR expect;
  } cases[] = {
      {L"C:\\out\\result.txt", kExportHtml, L"C:\\out\\result.html"},
      {L"a.TXT", kExportHtml, L"a.TXT.html"},
      {L"noext", kExportTabSeparated, L"noext.xls"},
      {L"x.html", kExportText, L"x.txt"},
      {L"x.xls", kExportHtml, L"x.html"},
      {L"x.txt", kExportText, L"x.txt"},
      {L"x.htm", kExportText, L"x.htm.txt"},
      {L"", kExportHtml, L".html"},
  };
  for (const Case& c : cases) EXPECT_EQ(W(SwapExportExtension(c.path, c.type)), c.expect) << c.path;
}

TEST(ExportBuilders, FileTypesInListOrder) {
  const auto& types = ExportFileTypes();
  // Stops the test here on a wrong count, since the lines below index up to 2.
  ASSERT_EQ(types.size(), 3u);
  EXPECT_STREQ(types[0].lpszName, L"Text Files (*.txt)");
  EXPECT_STREQ(types[1].lpszName, L"HTML Files (*.html)");
  EXPECT_STREQ(types[2].lpszName, L"Excel Files (*.xls)");
  // A type's number is its place in the list plus one, so a list box index converts by adding 1; 4
  // is the first number past the end.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(types[static_cast<size_t>(i)].nType, i + 1);
  EXPECT_STREQ(types[2].lpszFilter, L"Excel Files (*.xls)|*.xls|All Files (*.*)|*.*||");
  EXPECT_EQ(FindExportFileType(4), nullptr);
}

// The folder keeps its closing backslash, or the colon of a drive-relative path, so a file name
// can be appended to it directly. A bare name has no folder and gives an empty string.
TEST(ExportBuilders, FolderOfAPath) {
  struct Case {
    LPCWSTR path;
    LPCWSTR expect;
  } cases[] = {
      {L"C:\\x\\y.txt", L"C:\\x\\"},
      {L"C:y.txt", L"C:"},
      {L"y.txt", L""},
      {L"\\\\server\\share\\f.txt", L"\\\\server\\share\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(W(ExportFolderOf(c.path)), c.expect) << c.path;
}

// The field width in characters is the column width divided by five and rounded down: 37 gives 7,
// 50 gives 10. A width of 0 adds no padding, but the column is still written.
TEST(ExportBuilders, TextFieldsPadToAFifthOfTheWidthAndAreNotCut) {
  CellTable t;
  std::wstring forty(40, L'x');
  t.cells[{0, 0}] = L"abc";
  t.cells[{0, 1}] = forty;
  t.cells[{0, 2}] = L"z";
  // Row 1: every cell empty.
  std::vector<ExportColumn> columns = {Column(0, L"Name", 37), Column(1, L"Path", 50), Column(2, L"Hidden", 0)};
  EXPECT_EQ(W(BuildTextHeaderLine(columns)), L"Name   Path      Hidden\r\n");
  // The forty characters overrun their field of ten, and the next cell follows at once with no
  // blank between them.
  EXPECT_EQ(W(BuildTextRowLine(t.Source(), 0, columns)), L"abc    " + forty + L"z\r\n");
  EXPECT_EQ(W(BuildTextRowLine(t.Source(), 1, columns)), std::wstring(7 + 10, L' ') + L"\r\n");
  // Without columns the line end is still written.
  EXPECT_EQ(W(BuildTextHeaderLine({})), L"\r\n");
}

TEST(ExportBuilders, HtmlHeadRowsAndFootByteForByte) {
  // The title appears twice, in the head and in the heading, and has to be escaped in both places.
  EXPECT_EQ(W(BuildHtmlHead(L"File <Activity>", L"Gen & Co", L"windows-1252")),
            L"<html>\r\n"
            L"<head>\r\n"
            L"<title>File &lt;Activity&gt;</title>\r\n"
            L"<meta name=\"GENERATOR\" content=\"Gen &amp; Co\">\r\n"
            L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
            L"</head>\r\n"
            L"<body>\r\n"
            L"<!--StartFragment--><h1><font face=\"Arial\">File &lt;Activity&gt;</font></h1>\r\n"
            L"<table bordercolor=\"#c0c0c0\" bordercolorlight=\"#000000\" bordercolordark=\"#FFFFFF\" border=\"1\" "
            L"cellspacing=\"1\">\r\n");
  std::vector<ExportColumn> columns = {Column(3, L"P\"ID", 80), Column(5, L"Path", 300)};
  EXPECT_EQ(W(BuildHtmlHeaderRow(columns)),
            L"<tr>\r\n"
            L"<td bgcolor=\"#DEE4EE\" nowrap><font face=\"Arial\" size=\"2\">P&quot;ID</font></td>\r\n"
            L"<td bgcolor=\"#DEE4EE\" nowrap><font face=\"Arial\" size=\"2\">Path</font></td>\r\n"
            L"</tr>\r\n");
  CellTable t;
  // Cells are looked up by the column's own number, 3, and not by its place in the vector. Column
  // 5 has no cell in this row and is shown as "-".
  t.cells[{4, 3}] = L"<a&\"b>";
  EXPECT_EQ(W(BuildHtmlRow(t.Source(), 4, columns)),
            L"<tr>\r\n"
            L"<td bgcolor=\"#EFEFEF\" nowrap><font face=\"Arial\" size=\"1\">&lt;a&amp;&quot;b&gt;</font></td>\r\n"
            L"<td bgcolor=\"#EFEFEF\" nowrap><font face=\"Arial\" size=\"1\">-</font></td>\r\n"
            L"</tr>\r\n");
  EXPECT_EQ(W(BuildHtmlFoot()), L"</table>\r\n<!--EndFragment-->\r\n</body>\r\n</html>");
}

// A header with an empty last title simply loses its closing tab. An empty cell in a row becomes
// "-" instead, so a last empty cell survives the trimming.
TEST(ExportBuilders, TabSeparatedDropsTrailingTabsAndMarksEmptyCells) {
  CellTable t;
  t.cells[{0, 0}] = L"a";
  t.cells[{0, 2}] = L"c\t";  // a tab inside a cell stays, but not at the line's end
  t.cells[{1, 1}] = L"b";
  std::vector<ExportColumn> columns = {Column(0, L"A", 10), Column(1, L"B", 10), Column(2, L"", 10)};
  EXPECT_EQ(W(BuildTabHeaderLine(columns)), L"A\tB\r\n");
  EXPECT_EQ(W(BuildTabRowLine(t.Source(), 0, columns)), L"a\t-\tc\r\n");
  EXPECT_EQ(W(BuildTabRowLine(t.Source(), 1, columns)), L"-\tb\t-\r\n");
  t.cells[{2, 0}] = L"x\ty";
  // The inner tab is not escaped, so this line of two columns reads as three fields.
  EXPECT_EQ(W(BuildTabRowLine(t.Source(), 2, {Column(0, L"A", 1), Column(1, L"B", 1)})), L"x\ty\t-\r\n");
}

TEST(ExportBuilders, CharsetNamesOfCodePages) {
  struct Case {
    UINT cp;
    LPCWSTR name;
  } cases[] = {{936, L"gb2312"}, {1252, L"windows-1252"}, {932, L"shift_jis"},     {949, L"ks_c_5601-1987"},
               {950, L"big5"},   {874, L"windows-874"},   {1250, L"windows-1250"}, {1258, L"windows-1258"}};
  for (const Case& c : cases) EXPECT_EQ(W(HtmlCharsetOfCodePage(c.cp)), c.name) << c.cp;
}

// Run once in the default locale and once with the double-byte code page (see CMakeLists).
TEST(ExportBuilders, CodePageOfTheThreadConvertsAndIsDeclared) {
  // Starts zeroed, so when the variable is not set the comparison fails and the windows-1252
  // branch runs.
  WCHAR szLocale[64] = {};
  ::GetEnvironmentVariableW(L"TARVIK_LOCALE", szLocale, 64);
  if (wcsncmp(szLocale, L"zh_CN", 5) == 0) {
    EXPECT_EQ(ThreadAnsiCodePage(), 936u);
    // The character U+4E2D takes two bytes in code page 936; code page 1252 does not have it,
    // which is why the other branch expects a question mark.
    EXPECT_EQ(ToThreadAnsi(L"a\x4E2D"), "a\xD6\xD0");
    EXPECT_EQ(W(HtmlCharsetOfCodePage(ThreadAnsiCodePage())), L"gb2312");
  } else {
    EXPECT_EQ(ThreadAnsiCodePage(), 1252u);
    EXPECT_EQ(ToThreadAnsi(L"\x00E9"), "\xE9");
    EXPECT_EQ(ToThreadAnsi(L"\x4E2D"), "?");
    EXPECT_EQ(W(HtmlCharsetOfCodePage(ThreadAnsiCodePage())), L"windows-1252");
  }
  EXPECT_EQ(ToThreadAnsi(L""), "");
}

}  // namespace
