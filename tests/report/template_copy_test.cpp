// The template copy: where each marker's section lands, shown as "[n]" in the bytes written.
#include <gtest/gtest.h>

#include <string>

#include "report_template.h"

namespace {

struct CopyResult {
  std::string text;
  int nChecks = 0;
  std::string checkAt;  // the output written when the download check ran
};

// Runs the copy on one input. Every callback works on the same string, so the order of the calls
// can be read from the text: bytes are appended as they come, section n leaves "[n]", and the
// check takes a snapshot of what had been written by then.
CopyResult Copy(const std::string& input) {
  CopyResult r;
  CReportCopySink sink;
  sink.writeBytes = [&](const char* p, size_t cb) { r.text.append(p, cb); };
  sink.writeSection = [&](int n) { r.text += "[" + std::to_string(n) + "]"; };
  sink.afterTitle = [&] {
    ++r.nChecks;
    r.checkAt = r.text;
  };
  CopyTemplateWithSections(input, sink);
  return r;
}

const std::string kAll =
    "<h1><!--report title--></h1><table><!--findings table--></table><ul><!--general--></ul>"
    "<table><!--events statistics table--></table><table><!--modules table--></table>"
    "<ul><!--file system modifications--></ul><ul><!--Memory Modifications--></ul>"
    "<ul><!--Registry Modifications--></ul><ul><!--Network Activity--></ul>end";

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// A section's number belongs to its marker, not to its place in the page: without the general
// marker, the statistics table still gets [4]. A marker that stands ahead of an earlier one in the
// fixed order is copied as plain text, so "out of order" has no [2]. A marker at byte 0 gets no
// section either, yet the search goes on and the findings still get [2].
const Case kCases[] = {
    {"all nine in order", kAll,
     "<h1>[1]<!--report title--></h1><table>[2]<!--findings table--></table><ul>[3]<!--general--></ul>"
     "<table>[4]<!--events statistics table--></table><table>[5]<!--modules table--></table>"
     "<ul>[6]<!--file system modifications--></ul><ul>[7]<!--Memory Modifications--></ul>"
     "<ul>[8]<!--Registry Modifications--></ul><ul>[9]<!--Network Activity--></ul>end"},
    {"without general", "a<!--report title-->b<!--findings table-->c<!--events statistics table-->d",
     "a[1]<!--report title-->b[2]<!--findings table-->c[4]<!--events statistics table-->d"},
    {"out of order", "a<!--findings table-->b<!--report title-->c<!--general-->d",
     "a<!--findings table-->b[1]<!--report title-->c[3]<!--general-->d"},
    {"title at byte 0", "<!--report title-->x<!--findings table-->y", "<!--report title-->x[2]<!--findings table-->y"},
    {"no markers", "<html>plain</html>", "<html>plain</html>"},
    {"a repeated marker", "a<!--general-->b<!--general-->c", "a[3]<!--general-->b<!--general-->c"},
    {"marker right after marker", "a<!--report title--><!--findings table-->b",
     "a[1]<!--report title-->[2]<!--findings table-->b"},
    {"empty template", "", ""},
    {"markers are case-sensitive", "a<!--Report Title-->b<!--memory modifications-->c",
     "a<!--Report Title-->b<!--memory modifications-->c"},
};

}  // namespace

TEST(ReportTemplateCopy, SectionsGoInFrontOfTheirMarkersWhichStay) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Copy(c.in).text, c.out);
  }
}

TEST(ReportTemplateCopy, DownloadCheckRunsOnceBetweenTitleAndFindingsWhateverTheTemplateHolds) {
  CopyResult all = Copy(kAll);
  EXPECT_EQ(all.nChecks, 1);
  // The snapshot ends after section 1 and before the title marker's own bytes.
  EXPECT_EQ(all.checkAt, "<h1>[1]");
  // No marker at all, an empty template and a title at byte 0 must each still give exactly one
  // check.
  for (const char* input : {"", "<html>no markers</html>", "<!--report title-->"}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Copy(input).nChecks, 1);
  }
}

// Markers are numbered from 1 and the table from 0, hence n - 1. The table must keep pace with
// kReportMarkerCount, which bounds the loop.
TEST(ReportTemplateCopy, MarkersInTheirFixedOrder) {
  const char* kExpected[] = {"<!--report title-->", "<!--findings table-->", "<!--general-->",
                             "<!--events statistics table-->", "<!--modules table-->",
                             "<!--file system modifications-->", "<!--Memory Modifications-->",
                             "<!--Registry Modifications-->", "<!--Network Activity-->"};
  for (int n = 1; n <= kReportMarkerCount; ++n) EXPECT_STREQ(GetReportMarker(n), kExpected[n - 1]) << n;
}
