#include "feedback.h"

#include <string>

#include "xml_document.h"

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void AppendPair(CString& url, LPCWSTR key, LPCWSTR value) {
  url += key;
  url += L'=';
  url += EncodeQueryValue(value);
}

}  // namespace

CString EncodeQueryValue(LPCWSTR lpszValue) {
  CString encoded;
  if (!lpszValue || !*lpszValue) return encoded;
  const int units = static_cast<int>(wcslen(lpszValue));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, lpszValue, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return encoded;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, lpszValue, units, utf8.data(), bytes, nullptr, nullptr);
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  for (const char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      encoded += static_cast<wchar_t>(c);
    } else {
      encoded += L'%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

CString BuildFeedbackUrl(LPCWSTR lpszServiceUrl, const FeedbackFields& fields) {
  CString url(lpszServiceUrl ? lpszServiceUrl : L"");
  url += L'?';
  AppendPair(url, L"function", L"AddFeedBack");
  url += L'&';
  AppendPair(url, L"Product", L"Tarvik");
  url += L'&';
  AppendPair(url, L"subject", fields.subject);
  url += L'&';
  AppendPair(url, L"content", fields.content);
  if (fields.bContact) {
    url += L'&';
    AppendPair(url, L"name", fields.name);
    url += L'&';
    AppendPair(url, L"email", fields.email);
  }
  return url;
}

BOOL IsFeedbackAccepted(LPCWSTR lpszReply) {
  CXmlDocument reply(lpszReply);
  return reply.FindElement(L"ResultDescription") && reply.EnterElement() && reply.FindElement(L"Result") &&
         reply.GetAttribute(L"value") == L"1";
}
