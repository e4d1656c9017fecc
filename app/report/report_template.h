// The copy of a report template with its sections: nine comment markers, searched as bytes in a
// fixed order, each getting its section written in front of it. The template's own bytes are
// copied as they are; the markers stay in the output.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

constexpr int kReportMarkerCount = 9;

// Marker n (1 to 9), in the order they are searched.
const char* GetReportMarker(int nMarker);

// Where the copy goes: the template's bytes (pData, cb) and the section of marker n.
struct CReportCopySink {
  std::function<void(const char* pData, size_t cb)> writeBytes;
  std::function<void(int nMarker)> writeSection;
  // Runs once between the title and the findings, whatever the template holds.
  std::function<void()> afterTitle;
};

// A marker is looked for from the copy position on; found beyond it, the bytes up to it and then
// its section are written, and the copy goes on from the marker. One not found (or found right at
// the copy position) gets no section. After the ninth the rest of the template is written.
void CopyTemplateWithSections(const std::string& templateBytes, const CReportCopySink& sink);
