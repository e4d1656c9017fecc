#include "text_format.h"

#include <cwchar>

#include "crt_format.h"

CTextFormat::CTextFormat(const std::wstring& format) {
  size_t i = 0, n = format.size();
  auto literal = [this](const wchar_t* p, size_t len) {
    if (!len) return;
    if (!m_pieces.empty() && m_pieces.back().kind == kLiteral) {
      m_pieces.back().length += len;
    } else {
      m_pieces.push_back({kLiteral, m_literals.size(), len});
    }
    m_literals.append(p, len);
  };
  while (i < n) {
    size_t next = format.find(L'%', i);
    if (next == std::wstring::npos) next = n;
    literal(format.data() + i, next - i);
    i = next;
    if (i >= n) break;
    const wchar_t* rest = format.data() + i;
    size_t left = n - i;
    if (left >= 2 && rest[1] == L's') {
      m_pieces.push_back({kString, 0, 0});
      i += 2;
    } else if (left >= 2 && rest[1] == L'd') {
      m_pieces.push_back({kInt32, 0, 0});
      i += 2;
    } else if (left >= 5 && wcsncmp(rest, L"%I64d", 5) == 0) {
      m_pieces.push_back({kInt64, 0, 0});
      i += 5;
    } else if (left >= 2 && rest[1] == L'%') {
      literal(L"%", 1);
      i += 2;
    } else {
      literal(rest, 1);
      i += 1;
    }
  }
}

void CTextFormat::Format(std::wstring* pOut, const Arg* pArgs, size_t nArgs) const {
  pOut->clear();
  size_t arg = 0;
  wchar_t number[32];
  for (const Piece& p : m_pieces) {
    if (p.kind == kLiteral) {
      pOut->append(m_literals, p.start, p.length);
      continue;
    }
    const Arg* a = arg < nArgs ? &pArgs[arg] : nullptr;
    ++arg;
    if (p.kind == kString) {
      if (a && a->pszText) pOut->append(a->pszText);
      continue;
    }
    int64_t v = a ? a->nValue : 0;
    size_t len = p.kind == kInt32 ? CrtFormatW(number, 32, L"%d", int(v)) : CrtFormatW(number, 32, L"%I64d", v);
    pOut->append(number, len < 32 ? len : 31);
  }
}
