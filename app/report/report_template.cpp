/*
 * Copies a template to a sink in one forward pass, writing each section in front of its marker,
 * and hands out marker texts by number.
 */
#include "report_template.h"

namespace {

const char* const kMarkers[kReportMarkerCount] = {
    "<!--report title-->",
    "<!--findings table-->",
    "<!--general-->",
    "<!--events statistics table-->",
    "<!--modules table-->",
    "<!--file system modifications-->",
    "<!--Memory Modifications-->",
    "<!--Registry Modifications-->",
    "<!--Network Activity-->",
};

}  // namespace

const char* GetReportMarker(int nMarker) {
  return nMarker >= 1 && nMarker <= kReportMarkerCount ? kMarkers[nMarker - 1] : "";
}

void CopyTemplateWithSections(const std::string& templateBytes, const CReportCopySink& sink) {
  size_t p = 0;
  for (int n = 1; n <= kReportMarkerCount; ++n) {
    size_t q = templateBytes.find(kMarkers[n - 1], p);
    // A marker that is missing or lies before p leaves p alone, so the next one is searched from
    // the same place. With marker 1 at 10 and marker 2 at 50, the output is bytes 0 to 9, section
    // 1, bytes 10 to 49, section 2.
    if (q != std::string::npos && q > p) {
      if (sink.writeBytes) sink.writeBytes(templateBytes.data() + p, q - p);
      if (sink.writeSection) sink.writeSection(n);
      p = q;
    }
    // The download check belongs to the findings it may add to.
    if (n == 1 && sink.afterTitle) sink.afterTitle();
  }
  if (p < templateBytes.size() && sink.writeBytes) sink.writeBytes(templateBytes.data() + p, templateBytes.size() - p);
}
