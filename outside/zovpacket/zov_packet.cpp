// Stand-in of the packet-driver library: lists the machine's network adapters as the system
// reports them (GetAdaptersInfo: AdapterName, Description, Index as the identifier, flag 0).
// Not here: packet capture itself, which the analysis engine does.
//
// For tests, TARVIK_PACKET_ADAPTERS may name a UTF-8 file whose lines are listed instead:
//   name TAB description TAB identifier-or-minus TAB flag
// ("-": the adapter has no address block). TARVIK_PACKET_LOG may name a file that gets one line
// for each "create", "refresh" and "destroy", so a test sees that the program let go of it.
#define ZOVPACKET_BUILD
#include "zov_packet.h"

#include <iphlpapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[MAX_PATH * 2] = {};
  DWORD n = ::GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
  return n && n < MAX_PATH * 2 ? std::wstring(buffer, n) : std::wstring();
}

void LogLine(const char* line) {
  std::wstring path = Environment(L"TARVIK_PACKET_LOG");
  if (path.empty()) return;
  HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = std::string(line) + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

// UTF-8 to the ANSI code page the program reads the records with.
std::string Utf8ToAnsi(const std::string& text) {
  if (text.empty()) return text;
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  int m = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string ansi(size_t(m), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), n, ansi.data(), m, nullptr, nullptr);
  return ansi;
}

// Copies as much of the text as the field holds; a zero follows only when there is room.
template <size_t N>
void Fill(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

struct Listed {
  ZovAdapterRecord record = {};
  ZovAdapterAddressBlock block = {};
};

class CStandinPacketDriver : public CZovPacketDriver {
 public:
  BOOL RefreshAdapterList() override {
    LogLine("refresh");
    adapters_.clear();
    next_ = 0;
    std::wstring listPath = Environment(L"TARVIK_PACKET_ADAPTERS");
    return listPath.empty() ? ListSystemAdapters() : ListFile(listPath);
  }
  const ZovAdapterRecord* GetFirstAdapter() override {
    next_ = 0;
    return GetNextAdapter();
  }
  const ZovAdapterRecord* GetNextAdapter() override {
    if (next_ >= adapters_.size()) return nullptr;
    return &adapters_[next_++]->record;
  }

 private:
  void Add(const std::string& name, const std::string& description, bool hasId, DWORD id, DWORD flag) {
    auto listed = std::make_unique<Listed>();
    Fill(listed->record.szName, name);
    Fill(listed->record.szDescription, description);
    listed->record.szDescription[kZovAdapterDescriptionBytes - 1] = '\0';
    listed->block.dwAdapterId = id;
    listed->record.pAddressBlock = hasId ? &listed->block : nullptr;
    listed->record.dwFlag = flag;
    adapters_.push_back(std::move(listed));
  }

  BOOL ListSystemAdapters() {
    ULONG bytes = 0;
    if (::GetAdaptersInfo(nullptr, &bytes) != ERROR_BUFFER_OVERFLOW || !bytes) return FALSE;
    std::vector<BYTE> buffer(bytes);
    auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (::GetAdaptersInfo(info, &bytes) != ERROR_SUCCESS) return FALSE;
    for (; info; info = info->Next) Add(info->AdapterName, info->Description, true, info->Index, 0);
    return TRUE;
  }

  // A line that has fewer than four fields, or an identifier or flag that is no number, is
  // skipped.
  BOOL ListFile(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) text.append(chunk, got);
    ::CloseHandle(file);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> fields;
      size_t from = 0;
      for (;;) {
        size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      if (fields.size() < 4) continue;
      bool hasId = fields[2] != "-";
      DWORD id = 0, flag = 0;
      if ((hasId && !Number(fields[2], &id)) || !Number(fields[3], &flag)) continue;
      Add(Utf8ToAnsi(fields[0]), Utf8ToAnsi(fields[1]), hasId, id, flag);
    }
    return TRUE;
  }

  static bool Number(const std::string& text, DWORD* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (!end || *end) return false;
    *value = DWORD(v);
    return true;
  }

  std::vector<std::unique_ptr<Listed>> adapters_;  // stable addresses while the object lives
  size_t next_ = 0;
};

}  // namespace

CZovPacketDriver::~CZovPacketDriver() = default;

CZovPacketDriver* CZovPacketDriver::CreatePacketDriver() {
  auto* driver = new (std::nothrow) CStandinPacketDriver;
  if (driver) LogLine("create");
  return driver;
}

void CZovPacketDriver::DestroyPacketDriver(CZovPacketDriver* pDriver) {
  if (!pDriver) return;
  delete pDriver;
  LogLine("destroy");
}
