/*
 * Maps row numbers of a record set to log records, with an optional filter on one integer field.
 * Without a filter, rows are computed from the log's current range; with one, passing sequence
 * numbers are collected step by step as rows are counted or asked for. Marks are keyed by sequence
 * number, so they follow their record when row numbers shift. Two flags, updated under the view's
 * lock, let the common unfiltered reads skip that lock.
 */
#include "record_view.h"

#include <cwctype>

namespace {

void SkipSpaces(const std::wstring& text, size_t* at) {
  while (*at < text.size() && std::iswspace(text[*at])) ++*at;
}

}  // namespace

// Reads name, equals sign and optionally signed decimal, with spaces allowed between the parts.
// For "pid = -5" the name is "pid", negative is true and the value -5. The filter is written only
// on success.
bool ParseRecordFilter(const std::wstring& text, RecordFilter* filter) {
  size_t at = 0;
  SkipSpaces(text, &at);
  if (at == text.size()) {
    *filter = RecordFilter();
    return true;
  }
  size_t nameStart = at;
  while (at < text.size() && (std::iswalnum(text[at]) || text[at] == L'_')) ++at;
  if (at == nameStart) return false;
  std::wstring name = text.substr(nameStart, at - nameStart);
  SkipSpaces(text, &at);
  if (at == text.size() || text[at] != L'=') return false;
  ++at;
  SkipSpaces(text, &at);
  bool negative = false;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) negative = text[at++] == L'-';
  size_t digitsStart = at;
  uint64_t value = 0;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
    uint64_t next = value * 10 + uint64_t(text[at] - L'0');
    // A wrapped product no longer divides back: 1844674407370955162 followed by a 0 wraps to 4,
    // and 4 / 10 is not the old value.
    if (next / 10 != value) return false;  // overflow
    value = next;
    ++at;
  }
  if (at == digitsStart) return false;
  SkipSpaces(text, &at);
  // Trailing text such as a second condition rejects the whole filter.
  if (at != text.size()) return false;
  filter->any = false;
  filter->field = name;
  filter->value = negative ? -int64_t(value) : int64_t(value);
  return true;
}

RecordView::RecordView(std::shared_ptr<LogTable> log) : log_(std::move(log)) {
  InitializeCriticalSection(&lock_);
  scanned_ = log_->Store().FirstSeq();
}

RecordView::~RecordView() { DeleteCriticalSection(&lock_); }

// Parses and resolves the field before taking the lock, so a failure leaves the view as it was.
bool RecordView::SetFilter(const std::wstring& text) {
  RecordFilter parsed;
  if (!ParseRecordFilter(text, &parsed)) return false;
  long field = -1;
  if (!parsed.any) {
    field = log_->IndexOf(parsed.field);
    if (field < 0) return false;
  }
  EnterCriticalSection(&lock_);
  filter_ = parsed;
  filterText_ = text;
  filterField_ = field;
  unfiltered_ = parsed.any ? 1 : 0;
  // The collected rows belong to the old filter; resetting the scan position makes the next
  // refresh test the held records again.
  rows_.clear();
  scanned_ = 0;
  // Marks belong to records, not rows: they stay when the filter changes.
  LeaveCriticalSection(&lock_);
  return true;
}

std::wstring RecordView::FilterText() const {
  EnterCriticalSection(&lock_);
  std::wstring text = filterText_;
  LeaveCriticalSection(&lock_);
  return text;
}

// Brings the filtered rows up to date; the caller holds the lock. Rows of dropped records leave
// the front, which moves later rows down, and only records from scanned_ onwards are decoded.
void RecordView::RefreshLocked() {
  if (filter_.any) return;
  const LogStore& store = log_->Store();
  uint64_t first = store.FirstSeq();
  while (!rows_.empty() && rows_.front() < first) rows_.pop_front();
  uint32_t type = kFieldUnknown;
  bool address = false;
  uint32_t fieldCount = log_->FieldsCount();
  if (!log_->FieldKind(uint32_t(filterField_), &type, &address)) return;
  uint64_t end = scanned_;
  store.VisitFrom(scanned_, [&](uint64_t seq, const uint8_t* data, uint32_t length) {
    int64_t value = 0;
    if (DecodeField(data, length, fieldCount, uint32_t(filterField_), type).AsInt64(&value) &&
        value == filter_.value) {
      rows_.push_back(seq);
    }
    // Advances for failing records too, so none is tested twice.
    end = seq + 1;
  });
  if (end > scanned_) scanned_ = end;
}

// The caller holds the lock. Unfiltered, with a range of 100 to 150 (end excluded), row 10 is
// record 110 and row 50 does not exist. Filtered, a row already collected is answered without a
// refresh, so numbering does not shift on such a read.
bool RecordView::SeqOfRowLocked(uint32_t row, uint64_t* seq) {
  if (filter_.any) {
    uint64_t first = 0, end = 0;
    log_->Store().Range(&first, &end);
    if (first + row >= end) return false;
    *seq = first + row;
    return true;
  }
  // Rows past those counted so far may have arrived since.
  if (row >= rows_.size()) RefreshLocked();
  if (row >= rows_.size()) return false;
  *seq = rows_[row];
  return true;
}

uint32_t RecordView::Count() {
  if (unfiltered_ && unmarked_) return log_->Store().Count();
  EnterCriticalSection(&lock_);
  uint32_t count;
  if (filter_.any) {
    count = log_->Store().Count();
  } else {
    RefreshLocked();
    count = uint32_t(rows_.size());
  }
  // Pruning waits until marks clearly outnumber records, to avoid walking the map on each count:
  // with 100 records held, it starts at 265 marks.
  if (marks_.size() > 0 && marks_.size() > 2 * size_t(log_->Store().Count()) + 64) {
    // Forget marks of records the log has dropped.
    uint64_t first = log_->Store().FirstSeq();
    for (auto it = marks_.begin(); it != marks_.end();) {
      it = it->first < first ? marks_.erase(it) : std::next(it);
    }
    unmarked_ = marks_.empty() ? 1 : 0;
  }
  LeaveCriticalSection(&lock_);
  return count;
}

FieldValue RecordView::Value(uint32_t row, uint32_t property) {
  if (unfiltered_) return log_->DecodeNth(row, property);
  EnterCriticalSection(&lock_);
  // Tested again under the lock, since the filter may have been cleared after the unlocked check.
  bool any = filter_.any;
  uint64_t seq = 0;
  bool found = !any && SeqOfRowLocked(row, &seq);
  LeaveCriticalSection(&lock_);
  if (any) return log_->DecodeNth(row, property);
  if (!found) return FieldValue();
  return log_->Decode(seq, property);
}

std::wstring RecordView::Text(uint32_t row, uint32_t property) {
  uint32_t type = kFieldUnknown;
  bool address = false;
  log_->FieldKind(property, &type, &address);
  return FieldValueText(Value(row, property), address);
}

// A row that does not exist reads as 0, like an unmarked one.
long RecordView::Mark(uint32_t row) {
  EnterCriticalSection(&lock_);
  uint64_t seq = 0;
  long mark = 0;
  if (SeqOfRowLocked(row, &seq)) {
    auto it = marks_.find(seq);
    if (it != marks_.end()) mark = it->second;
  }
  LeaveCriticalSection(&lock_);
  return mark;
}

void RecordView::SetMark(uint32_t row, long mark) {
  EnterCriticalSection(&lock_);
  uint64_t seq = 0;
  if (SeqOfRowLocked(row, &seq)) {
    // Zero is stored as absence, so an empty map means no marks and unmarked_ can be derived from
    // it.
    if (mark == 0) {
      marks_.erase(seq);
    } else {
      marks_[seq] = mark;
    }
    unmarked_ = marks_.empty() ? 1 : 0;
  }
  LeaveCriticalSection(&lock_);
}

// Any existing mark is removed, whatever its number: a mark of 3 goes to none, and the next toggle
// sets 1.
void RecordView::ToggleMark(uint32_t row) {
  EnterCriticalSection(&lock_);
  uint64_t seq = 0;
  if (SeqOfRowLocked(row, &seq)) {
    auto it = marks_.find(seq);
    if (it != marks_.end()) {
      marks_.erase(it);
    } else {
      marks_[seq] = 1;
    }
    unmarked_ = marks_.empty() ? 1 : 0;
  }
  LeaveCriticalSection(&lock_);
}

void RecordView::ClearMarks() {
  EnterCriticalSection(&lock_);
  marks_.clear();
  unmarked_ = 1;
  LeaveCriticalSection(&lock_);
}
