/*
 * Exercises an XML reader from the parse to the walk over its elements. A document is built from
 * the whole text, and its error text is empty when the parse succeeded. From there a cursor moves
 * forward only: FindElement goes to the next matching sibling, EnterElement steps down to the
 * children of the current element, and GetAttribute reads from the current element. Since these
 * tests have no way back up, the order of calls decides what can still be found. One test goes
 * below the document and calls the name comparison directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "xml_document.h"
#include "xml_reader_core.h"

namespace {

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

struct ErrorCase {
  const wchar_t* text;
  const wchar_t* error;
};

// Offsets count UTF-16 units from the start of the text. Errors about a whole tag point at its
// "<": in "<a></a><b/>" the first element takes 7 units, so "b" is at 7. Errors about a wrong
// character point at that character: in "<a>< b/></a>" the "<" is at 3 and the space at 4. The
// opening of "<!-->" or "<?>" cannot serve as its own end, and a ">" inside quotes closes no tag.
// The pairs "ab" with "a" and "a" with "ab" show that names are compared at full length.
const ErrorCase kErrors[] = {
    {L"", L"Empty document"},
    {L"just text", L"Root element not found"},
    {L"<?xml version='1.0'?><!-- only a comment -->", L"Root element not found"},
    {L"<a></a><b/>", L"Element 'b' at offset 7 is sibling to root"},
    {L"<a><b></b></a>\r\n<c>", L"Element 'c' at offset 16 is sibling to root"},
    {L"</a>", L"No start tag for end tag 'a' at offset 0"},
    {L"<a/></b>", L"No start tag for end tag 'b' at offset 4"},
    {L"<a><b></a>", L"End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
    {L"<ab></a>", L"End tag 'a' at offset 5 does not match start tag 'ab' at offset 0"},
    {L"<a></ab>", L"End tag 'ab' at offset 4 does not match start tag 'a' at offset 0"},
    {L"<a><b>", L"Element 'b' at offset 3 not ended"},
    {L"<a", L"Element tag at offset 0 unterminated"},
    {L"<a x='>'", L"Element tag at offset 0 unterminated"},
    {L"<a x=\"'>\"", L"Element tag at offset 0 unterminated"},
    {L"<a></a", L"Element end tag at offset 3 unterminated"},
    {L"<a/><?pi x", L"Processing instruction at offset 4 unterminated"},
    {L"<?>", L"Processing instruction at offset 0 unterminated"},
    {L"<!-- x -", L"Comment at offset 0 unterminated"},
    {L"<!-->", L"Comment at offset 0 unterminated"},
    {L"<a><![CDATA[x]]", L"CDATA Section at offset 3 unterminated"},
    {L"<!DOCTYPE a [<!ENTITY e 'x'>", L"Doctype at offset 0 unterminated"},
    {L"<!DOCTYPE a [<!-- >", L"Doctype at offset 0 unterminated"},
    {L"<a>x<", L"tag at offset 4 unterminated"},
    {L"<a/><!", L"tag at offset 4 unterminated"},
    {L"<a>< b/></a>", L"Incorrect tag name character at offset 4"},
    {L"<1/>", L"Incorrect tag name character at offset 1"},
    {L"<!-x-->", L"Incorrect comment tag at offset 3"},
    {L"<a><![x[]]></a>", L"Incorrect tag at offset 6"},
    {L"<!ELEMENT a>", L"Incorrect ! tag at offset 2"},
    {L"<!DOCTYPE a [<!X>]><a/>", L"Incorrect ! tag at offset 15"},
    {L"<!DOCTYPE a [<!DOCTYPE b>]><a/>", L"Incorrect ! tag at offset 15"},
    {L"<!DOCTYPE a [<?pi?>]><a/>", L"Incorrect ! tag at offset 14"},
};

TEST(XmlDocument, ParseErrorsNameTheirPlace) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::wstring(c.text)));
    CXmlDocument doc(c.text);
    EXPECT_EQ(W(doc.GetErrorText()), c.error);
    EXPECT_FALSE(doc.FindElement(nullptr)) << "a failed parse keeps no element";
  }
}

TEST(XmlDocument, NullTextIsAnEmptyDocument) {
  CXmlDocument doc(nullptr);
  EXPECT_EQ(W(doc.GetErrorText()), L"Empty document");
}

// These rows mark the edge of what is let through. An ELEMENT declaration is fine inside the
// DOCTYPE brackets, though the error table refuses it outside them. Both quote kinds hide ">" and
// "/>", a space may stand before the closing ">", and CDATA may come before the root.
const wchar_t* const kAccepted[] = {
    L"<a/>",
    L"  \r\n<a/>\t\n",
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE a [\n <!ELEMENT a ANY>\n <!ATTLIST a x CDATA #IMPLIED>\n"
    L" <!NOTATION n SYSTEM 'n'>\n <!-- a > inside -->\n]>\n<!-- before -->\n<a x='1'/>\n<!-- after --><?done?>\n",
    L"<!DOCTYPE a><a>text > more<![CDATA[<b>not an element</b>]]><!-- <c/> --><?pi <d/> ?></a>",
    L"<a x='>' y=\"/>\"></a>",
    L"<\u00e9l\u00e8ve \u4e2d='1'></\u00e9l\u00e8ve>",
    L"<_a:b.c-d></_a:b.c-d>",
    L"<a ></a >",
    L"<![CDATA[stray]]><a/>",
};

TEST(XmlDocument, MarkupAroundAndInsideTheRootIsSkipped) {
  for (const wchar_t* text : kAccepted) {
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::wstring(text)));
    CXmlDocument doc(text);
    EXPECT_EQ(W(doc.GetErrorText()), L"");
    EXPECT_TRUE(doc.FindElement(nullptr));
    // Entering succeeds even when the root has no child elements; the following find then reports
    // that there are none.
    EXPECT_TRUE(doc.EnterElement());
    EXPECT_FALSE(doc.FindElement(nullptr)) << "CDATA, comments and instructions are no elements";
  }
}

// The two real Result elements sit one level down, behind lookalikes on the level above. The first
// one carries "value" twice and an attribute without quotes, to show which value wins and what a
// malformed one gives.
const wchar_t kReply[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    L"<Reply>\r\n"
    L"  <Results value=\"plural\"/>\r\n"
    L"  <result value=\"lower\"/>\r\n"
    L"  <!-- <Result value=\"comment\"/> -->\r\n"
    L"  <![CDATA[<Result value=\"cdata\"/>]]>\r\n"
    L"  <ResultDescription code = \"7\">\r\n"
    L"    <Result value = \"ok &amp; done\" unquoted=3 other='x' value=\"second\"/>\r\n"
    L"    <Result value=\"next\"></Result>\r\n"
    L"  </ResultDescription>\r\n"
    L"</Reply>\r\n";

TEST(XmlDocument, FeedbackReplyWalk) {
  CXmlDocument doc(kReply);
  ASSERT_EQ(W(doc.GetErrorText()), L"");
  EXPECT_EQ(W(doc.GetAttribute(L"value")), L"") << "nothing is current before the first find";
  EXPECT_FALSE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement(L"Reply"));
  ASSERT_TRUE(doc.EnterElement());
  // The failed search must leave the cursor before the first child. Had it run to the end, the
  // ResultDescription search that follows would fail too.
  EXPECT_FALSE(doc.FindElement(L"Result")) << "Results, result, a comment and CDATA are no match";
  ASSERT_TRUE(doc.FindElement(L"ResultDescription"));
  EXPECT_EQ(W(doc.GetAttribute(L"code")), L"7");
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement(L"Result"));
  // The first of the two "value" attributes is taken, with its entity decoded.
  EXPECT_EQ(W(doc.GetAttribute(L"value")), L"ok & done");
  EXPECT_EQ(W(doc.GetAttribute(L"unquoted")), L"");
  EXPECT_EQ(W(doc.GetAttribute(L"other")), L"x");
  EXPECT_EQ(W(doc.GetAttribute(L"missing")), L"");
  EXPECT_EQ(W(doc.GetAttribute(nullptr)), L"");
  ASSERT_TRUE(doc.FindElement(L"Result"));
  EXPECT_EQ(W(doc.GetAttribute(L"value")), L"next");
  EXPECT_FALSE(doc.FindElement(L"Result"));
  EXPECT_EQ(W(doc.GetAttribute(L"value")), L"next") << "a failed find keeps the position";
  // Success means only that some element was current, not that it has children. Nothing is current
  // on the new level, so the attribute read below comes back empty.
  ASSERT_TRUE(doc.EnterElement());
  EXPECT_FALSE(doc.FindElement(nullptr));
  EXPECT_EQ(W(doc.GetAttribute(L"value")), L"") << "inside an element without children";
}

TEST(XmlDocument, EmptyNameTakesEverySiblingInOrder) {
  // The empty string works as a wildcard just like null. The text inside "b" is no sibling and
  // does not stop the walk.
  CXmlDocument doc(L"<r><a n='1'/><b n='2'>x</b><c n='3'/></r>");
  ASSERT_TRUE(doc.FindElement(L""));
  ASSERT_TRUE(doc.EnterElement());
  std::wstring seen;
  while (doc.FindElement(nullptr)) seen += W(doc.GetAttribute(L"n"));
  EXPECT_EQ(seen, L"123");
}

struct AttributeCase {
  const wchar_t* tag;
  const wchar_t* name;
  const wchar_t* value;
};

// A value is found as name, "=", quoted text. In the row without "=", the quoted text is one token
// after the name instead of two, so the result is empty. Of two equal names the first counts, "a"
// does not match "ab", and a quote of the other kind is part of the value. The search ends with
// the element's own tag, so the value on "f" is not returned for "e".
const AttributeCase kAttributes[] = {
    {L"<e value=\"1\"/>", L"value", L"1"},
    {L"<e value = \"1\"/>", L"value", L"1"},
    {L"<e\tvalue\r\n=\n'1'/>", L"value", L"1"},
    {L"<e value=1/>", L"value", L""},
    {L"<e value=\"\"/>", L"value", L""},
    {L"<e value \"1\"/>", L"value", L""},
    {L"<e a=\"1\" a=\"2\"/>", L"a", L"1"},
    {L"<e ab=\"1\" a=\"2\"/>", L"a", L"2"},
    {L"<e a=\"1\" ab=\"2\"/>", L"ab", L"2"},
    {L"<e x='a\"b'/>", L"x", L"a\"b"},
    {L"<e x=\"a'b\"/>", L"x", L"a'b"},
    {L"<e x=\"a>b\" y=\"2\"/>", L"y", L"2"},
    {L"<e/><f value=\"1\"/>", L"value", L""},
    {L"<e x=\"1\">", L"e", L""},
};

TEST(XmlDocument, AttributeValuesAreQuotedTokensTwoAfterTheirName) {
  for (const AttributeCase& c : kAttributes) {
    // A tag that does not close itself, here only the last row, needs an end tag or the parse
    // would fail.
    const std::wstring text = std::wstring(L"<r>") + c.tag + (std::wstring(c.tag).find(L"/>") == std::wstring::npos
                                                                  ? L"</e></r>" : L"</r>");
    SCOPED_TRACE(testing::Message() << testing::PrintToString(text) << " name " << testing::PrintToString(std::wstring(c.name)));
    CXmlDocument doc(text.c_str());
    ASSERT_EQ(W(doc.GetErrorText()), L"");
    ASSERT_TRUE(doc.FindElement(L"r"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindElement(L"e"));
    EXPECT_EQ(W(doc.GetAttribute(c.name)), c.value);
  }
}

struct EntityCase {
  const wchar_t* written;
  const wchar_t* decoded;
};

// 65601 is 0x10041, whose low 16 bits are 0x41, an "A". Unknown names, wrong case, a missing ";"
// and a code of zero leave the text as written. In "&#65x;" the digits end at the "x" and the rest
// up to ";" is dropped. In "&&#65;" the first "&" stays and decoding goes on at the second.
const EntityCase kEntities[] = {
    {L"&#65;", L"A"},
    {L"&#x42;", L"B"},
    {L"&#x263A;", L"\u263A"},
    {L"&#65601;", L"A"},  // only the low 16 bits make the unit
    {L"&lt;&amp;&gt;&apos;&quot;", L"<&>'\""},
    {L"a&amp;b", L"a&b"},
    {L"&foo;", L"&foo;"},
    {L"&LT;", L"&LT;"},
    {L"&#0;", L"&#0;"},
    {L"&#x0;", L"&#x0;"},
    {L"&#X41;", L"&#X41;"},
    {L"&#65", L"&#65"},
    {L"&#;", L"&#;"},
    {L"&#x;", L"&#x;"},
    {L"&#1234567;", L"&#1234567;"},  // the ';' lies beyond reach
    {L"&#65x;", L"A"},
    {L"&lt", L"&lt"},
    {L"x&", L"x&"},
    {L"&&#65;", L"&A"},
};

TEST(XmlDocument, EntitiesInAttributeValues) {
  for (const EntityCase& c : kEntities) {
    // Decoding comes after the value is cut out, so &quot; does not end it early.
    const std::wstring text = std::wstring(L"<e v=\"") + c.written + L"\"/>";
    SCOPED_TRACE(testing::Message() << testing::PrintToString(text));
    CXmlDocument doc(text.c_str());
    ASSERT_TRUE(doc.FindElement(L"e"));
    EXPECT_EQ(W(doc.GetAttribute(L"v")), c.decoded);
  }
}

struct NameCase {
  const char16_t* token;
  const char16_t* name;
  bool match;
};

// The token must equal the start of the name, and the name may go on only with a space, "=", "/"
// or "[". A tab, ">" or another letter there is a mismatch, as is a token longer than the name. An
// empty token therefore matches "" and "[x" but not "x".
const NameCase kNames[] = {
    {u"Result", u"Result", true},  {u"Result", u"Results", false}, {u"Results", u"Result", false},
    {u"result", u"Result", false}, {u"a", u"a b", true},           {u"a", u"a=1", true},
    {u"a", u"a/", true},           {u"a", u"a[", true},            {u"a", u"a\t", false},
    {u"a", u"a>", false},          {u"", u"", true},               {u"", u"[x", true},
    {u"", u"x", false},
};

TEST(XmlDocument, TokenMatchesNameAllowsOnlyNameSuffixes) {
  for (const NameCase& c : kNames) {
    const std::u16string token(c.token), name(c.name);
    SCOPED_TRACE(testing::Message() << "token " << token.size() << " units, name " << name.size() << " units, first "
                                    << (name.empty() ? 0 : int(name[0])));
    EXPECT_EQ(XmlReaderCore::TokenMatchesName(token.data(), token.size(), name.data(), name.size()), c.match);
  }
}

TEST(XmlDocument, ManyElementsSpanSeveralRecordSegments) {
  const int kCount = 150000;  // more than two segments of records
  std::wstring text = L"<r>";
  // The running number in each element lets the walk below notice records that are lost, repeated
  // or swapped where segments meet.
  for (int i = 0; i < kCount; ++i) text += L"<e n=\"" + std::to_wstring(i) + L"\"/>";
  text += L"</r>";
  CXmlDocument doc(text.c_str());
  ASSERT_EQ(W(doc.GetErrorText()), L"");
  ASSERT_TRUE(doc.FindElement(L"r"));
  ASSERT_TRUE(doc.EnterElement());
  int seen = 0;
  // One flag gathers the order check, so a break gives a single failure instead of up to 150,000.
  bool inOrder = true;
  while (doc.FindElement(L"e")) {
    if (W(doc.GetAttribute(L"n")) != std::to_wstring(seen)) inOrder = false;
    ++seen;
  }
  EXPECT_EQ(seen, kCount);
  EXPECT_TRUE(inOrder);
}

TEST(XmlDocument, DeepNestingIsWalkedToTheBottom) {
  // A parser that called itself for each level would need 20,000 nested calls here.
  const int kDepth = 20000;
  std::wstring text;
  for (int i = 0; i < kDepth; ++i) text += L"<d>";
  text += L"<leaf v='bottom'/>";
  for (int i = 0; i < kDepth; ++i) text += L"</d>";
  CXmlDocument doc(text.c_str());
  ASSERT_EQ(W(doc.GetErrorText()), L"");
  // At the bottom the find for "d" fails, so EnterElement is not called and the cursor stays
  // before the leaf, where the next find picks it up.
  int depth = 0;
  while (doc.FindElement(L"d") && doc.EnterElement()) ++depth;
  EXPECT_EQ(depth, kDepth);
  ASSERT_TRUE(doc.FindElement(L"leaf"));
  EXPECT_EQ(W(doc.GetAttribute(L"v")), L"bottom");

  std::wstring unclosed;
  for (int i = 0; i < kDepth; ++i) unclosed += L"<d>";
  CXmlDocument broken(unclosed.c_str());
  // The innermost open element is the one named. Each "<d>" takes 3 units, so the last starts at 3
  // * 19,999 = 59,997.
  EXPECT_EQ(W(broken.GetErrorText()), L"Element 'd' at offset " + std::to_wstring(3 * (kDepth - 1)) + L" not ended");
}

}  // namespace
