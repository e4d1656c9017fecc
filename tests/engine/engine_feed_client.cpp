// A second process's way to the engine's feed pipe, for the tests:
//   engine_feed_client <engine process id> <request line>
// Prints the answer as UTF-8 and exits 0 when one came, 1 (with the error code) when none did.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) {
    std::fprintf(stderr, "usage: engine_feed_client <pid> <request>\n");
    return 2;
  }
  std::wstring name = std::wstring(L"\\\\.\\pipe\\KordoEngineFeed-") + argv[1];
  std::wstring request = argv[2];
  std::vector<wchar_t> reply(8192);
  DWORD read = 0;
  if (!CallNamedPipeW(name.c_str(), request.data(), DWORD(request.size() * sizeof(wchar_t)),
                      reply.data(), DWORD(reply.size() * sizeof(wchar_t)), &read, 20000)) {
    std::printf("no answer %lu\n", GetLastError());
    return 1;
  }
  std::wstring text(reply.data(), read / sizeof(wchar_t));
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  LocalFree(argv);
  return 0;
}
