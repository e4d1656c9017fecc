// What the program says about one process in rows of text: the General page of the process
// property sheet and the report's general section show the same rows, and the module list and
// the report's module table the same cells. Pure builders over the model: no window, no lock
// taken but the process's own for its module list (user-interface thread, like their callers).
#pragma once

#include <array>
#include <vector>

#include "process_info.h"

// Where a row stands: at the top level, as a group caption (shown bold, its rows below it), or
// as a row of the group before it.
enum ProcessDetailLevel { kDetailTop = 0, kDetailGroup = 1, kDetailGroupRow = 2 };

struct CProcessDetailRow {
  ProcessDetailLevel nLevel;
  CString strText;
};

// Identity, digests, version resource, signature (only with a signing time), file times,
// process times, I/O and memory counters and privileges, each a string-table text with its value.
std::vector<CProcessDetailRow> BuildProcessDetailRows(const CProcessInfo& process);

// One file-time row: the format (a C library time format after its label) applied to the time
// (seconds since 1970, UTC) in local time; a time that has no local form (0, out of range) gives
// the label alone, the text before the first '%'.
CString FormatFileTimeRow(LPCWSTR lpszFormat, ULONGLONG nTime);

// The ten cells of a module row: 1-based number, name, path, load address, image size, entry
// point, file version, file size, company and description.
constexpr int kModuleColumnCount = 10;
typedef std::array<CString, kModuleColumnCount> CModuleCells;
CModuleCells BuildModuleCells(int nIndex, const CModuleInfo& module);
// Their titles' string ids, in column order.
extern const UINT kModuleColumnTitles[kModuleColumnCount];
