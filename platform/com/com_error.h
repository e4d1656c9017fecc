// COM failures as exceptions: the system's _com_error (comdef.h: error code, message, error
// info), raised by _com_issue_error without a support library; ComCheck raises it for a failed
// HRESULT so that a sequence of calls reads straight and fails at one catch.
#pragma once

#include <comdef.h>

// Throws _com_error(hr) when hr is a failure code; success codes (S_FALSE too) pass.
inline void ComCheck(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}
