// The rows of one record set: the records of a log that pass its filter, with row marks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "log_table.h"

// A filter is empty (every record) or "<field> = <integer>", such as "pid = 1234".
struct RecordFilter {
  bool any = true;
  std::wstring field;
  int64_t value = 0;
};
// False when the text is neither empty nor of the form above.
bool ParseRecordFilter(const std::wstring& text, RecordFilter* filter);

// Rows follow the log as records arrive and as the oldest ones are dropped. Used by the
// user-interface thread and by modules' worker threads: every member takes the view's lock;
// the log's lock is taken inside it, never the other way round.
class RecordView {
 public:
  explicit RecordView(std::shared_ptr<LogTable> log);
  ~RecordView();
  RecordView(const RecordView&) = delete;
  RecordView& operator=(const RecordView&) = delete;

  // False (and the filter unchanged) for a filter that cannot be read or names no field.
  bool SetFilter(const std::wstring& text);
  std::wstring FilterText() const;
  uint32_t Count();
  FieldValue Value(uint32_t row, uint32_t property);
  std::wstring Text(uint32_t row, uint32_t property);

  long Mark(uint32_t row);
  void SetMark(uint32_t row, long mark);
  void ToggleMark(uint32_t row);
  void ClearMarks();

  const std::shared_ptr<LogTable>& Log() const { return log_; }

 private:
  void RefreshLocked();
  bool SeqOfRowLocked(uint32_t row, uint64_t* seq);

  mutable CRITICAL_SECTION lock_;
  std::shared_ptr<LogTable> log_;
  std::wstring filterText_;
  RecordFilter filter_;
  long filterField_ = -1;
  std::deque<uint64_t> rows_;  // sequence numbers of passing records, filtered views only
  uint64_t scanned_ = 0;       // next sequence number to test
  std::unordered_map<uint64_t, long> marks_;  // by sequence number; absent = 0
  // Copies of "no filter" and "no marks", written under the lock and read without it, so that
  // counting and reading an unfiltered set costs no lock of its own.
  volatile LONG unfiltered_ = 1;
  volatile LONG unmarked_ = 1;
};
