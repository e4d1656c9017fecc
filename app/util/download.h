// Fetching a file over HTTP.
#pragma once

#include <windows.h>

// Downloads the URL into the file at path, replacing it. TRUE only when the server answered 200
// and the whole body arrived; otherwise FALSE and the file at path is left as it was.
BOOL DownloadUrlToFile(LPCWSTR url, LPCWSTR path);
