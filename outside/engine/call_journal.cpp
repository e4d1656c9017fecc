#include "call_journal.h"

#include "graph_manager.h"

void CallJournal::Add(const std::wstring& line) {
  EnterCriticalSection(&lock_);
  if (lines_.size() >= kMaxLines) lines_.erase(lines_.begin());
  lines_.push_back(line);
  LeaveCriticalSection(&lock_);
}

std::wstring CallJournal::Text() const {
  EnterCriticalSection(&lock_);
  std::wstring text;
  for (const auto& line : lines_) text += line + L"\n";
  LeaveCriticalSection(&lock_);
  return text;
}

void CallJournal::Clear() {
  EnterCriticalSection(&lock_);
  lines_.clear();
  LeaveCriticalSection(&lock_);
}

STDMETHODIMP CGraphManager::ReadJournal(BSTR* pbstrLines) {
  if (!pbstrLines) return E_POINTER;
  std::wstring text = core_->journal.Text();
  *pbstrLines = ::SysAllocStringLen(text.data(), UINT(text.size()));
  return *pbstrLines ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CGraphManager::ClearJournal() {
  core_->journal.Clear();
  return S_OK;
}
