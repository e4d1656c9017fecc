// TarvikFeed.exe [--trace F] [--once] [--speed X] [--wait S] [--tarvik-pid N] [--watch] [--rate N [--duration S]] [--report F]
// Plays a recorded trace into a running capture: see feed_player.h. --rate feeds a steady N
// records a second for --duration seconds (60 by default) instead, for the soak bench. The default trace is
// demo.trace beside the program. Exit codes: 0 every record taken, 1 not (or a bad trace),
// 2 no capture within --wait, 3 bad options.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "feed_player.h"

namespace {

FeedPlayer* g_player = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (g_player) g_player->Stop();
  return TRUE;
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

void Print(FILE* stream, const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &utf8[0], n, nullptr, nullptr);
  std::fprintf(stream, "%s\n", utf8.c_str());
}

int Usage() {
  Print(stderr, L"usage: TarvikFeed [--trace F] [--once] [--speed X] [--wait S] [--tarvik-pid N] [--watch] [--rate N [--duration S]] [--report F]");
  return 3;
}

bool WriteReport(const std::wstring& path, const std::wstring& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &utf8[0], n, nullptr, nullptr);
  DWORD written = 0;
  BOOL ok = WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == utf8.size();
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return Usage();
  std::wstring folder = ProgramFolder();
  std::wstring trace = folder + L"demo.trace", report;
  FeedOptions options;
  options.workerExe = folder + L"TarvikDemoWorker.exe";
  options.helperDll = folder + L"TarvikDemoHelper.dll";
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    bool hasValue = i + 1 < argc;
    wchar_t* end = nullptr;
    if (arg == L"--once") {
      options.once = true;
    } else if (arg == L"--watch") {
      options.watch = true;
    } else if (arg == L"--rate" && hasValue) {
      options.rate = DWORD(wcstoul(argv[++i], &end, 10));
      if (*end || !options.rate) return Usage();
    } else if (arg == L"--duration" && hasValue) {
      options.rateSeconds = DWORD(wcstoul(argv[++i], &end, 10));
      if (*end || !options.rateSeconds) return Usage();
    } else if (arg == L"--trace" && hasValue) {
      trace = argv[++i];
    } else if (arg == L"--report" && hasValue) {
      report = argv[++i];
    } else if (arg == L"--speed" && hasValue) {
      options.speed = wcstod(argv[++i], &end);
      if (*end || !(options.speed > 0)) return Usage();
    } else if (arg == L"--wait" && hasValue) {
      options.waitSeconds = DWORD(wcstoul(argv[++i], &end, 10));
      if (*end) return Usage();
    } else if (arg == L"--tarvik-pid" && hasValue) {
      options.tarvikPid = DWORD(wcstoul(argv[++i], &end, 10));
      if (*end || !options.tarvikPid) return Usage();
    } else {
      return Usage();
    }
  }
  LocalFree(argv);

  options.demoDir = DefaultDemoDir();
  std::vector<TraceLine> lines;
  std::wstring error;
  if (!options.rate && !ReadTraceFile(trace, MachineVariables(options.demoDir), &lines, &error)) {
    Print(stderr, L"TarvikFeed: " + error);
    return 1;
  }
  FeedPlayer player(std::move(lines), options);
  g_player = &player;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  Print(stdout, L"TarvikFeed: the trace plays while a capture runs");
  int code = player.Play();
  g_player = nullptr;
  if (!player.LastError().empty()) Print(stderr, L"TarvikFeed: " + player.LastError());
  if (!report.empty() && !WriteReport(report, player.ReportText())) {
    Print(stderr, L"TarvikFeed: cannot write " + report);
    if (!code) code = 1;
  }
  return code;
}
