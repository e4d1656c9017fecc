// Plain HTTP GET requests to the maker's web service.
#pragma once

#include "appfw.h"

// The program's internet session: status notifications are never switched on, so the callback
// has nothing to do.
class CHttpSession : public CInternetSession {
  DECLARE_DYNAMIC(CHttpSession)
 public:
  using CInternetSession::CInternetSession;
  void OnStatusCallback(DWORD_PTR dwContext, DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                        DWORD dwStatusInformationLength) override;
};

// Why a request ended early: 1 the address is not an HTTP address or authentication was
// declined; 2 a redirection cannot be followed.
class CHttpException : public CException {
  DECLARE_DYNAMIC(CHttpException)
 public:
  enum { kNotHttpOrDeclined = 1, kRedirectFailed = 2 };
  DWORD m_dwError = 0;
};

[[noreturn]] void ThrowHttpException(DWORD dwError);

// GETs the URL (one redirection to another HTTP address is followed) and appends the body,
// converted from the thread's ANSI code page, to result. Returns the last status code read,
// 0 when none was. Never throws: a failure ends the request where it happens, keeping the text
// already appended.
DWORD HttpGet(LPCWSTR lpszUrl, CString& result);

// The target of a redirection from the raw response headers (lines ended by CR LF): the rest
// of the "Location: " line, trimmed of CR and blanks. Throws CHttpException 2 when there is
// no such line.
CString RedirectLocation(LPCWSTR lpszRawHeaders);
