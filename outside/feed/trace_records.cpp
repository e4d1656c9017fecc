#include "trace_records.h"

#include <sddl.h>

#include <cwctype>

#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

namespace {

// Create outcomes (IO_STATUS_BLOCK information) and the parameters of a create request.
constexpr uint32_t kFileOpened = 1, kFileCreated = 2;
constexpr uint32_t kDispositionOpen = 1, kDispositionOverwriteIf = 5;
constexpr uint32_t kDirectoryFile = 0x1, kNonDirectoryFile = 0x40;
constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kAttributeNormal = 0x80, kAttributeDirectory = 0x10;
// Process driver record kinds.
constexpr uint32_t kProcessKind = 1, kThreadKind = 2;
// Registry notification classes of each registry kind.
struct RegistryClass {
  const wchar_t* kind;
  uint32_t notifyClass;
};
const RegistryClass kRegistryClasses[] = {
    {L"createkey", 11}, {L"openkey", 13},   {L"deletekey", 0},  {L"deletevalue", 2},
    {L"setvalue", 1},   {L"enumkey", 5},    {L"enumvalue", 6},  {L"querykey", 7},
    {L"queryvalue", 8}, {L"closekey", 14},
};

uint64_t Number(const TraceLine& line, const wchar_t* name, uint64_t fallback) {
  uint64_t value = fallback;
  if (line.Has(name)) ParseTraceNumber(line.Field(name), &value);
  return value;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix, size_t* length) {
  size_t n = wcslen(prefix);
  if (text.size() < n || _wcsnicmp(text.c_str(), prefix, n) != 0) return false;
  if (text.size() > n && text[n] != L'\\') return false;
  *length = n;
  return true;
}

FeedRecord FileRecord(const TraceLine& line, const LineFacts& facts, const PathMapper& paths,
                      const int16_t time[8], uint64_t* sequence) {
  const std::wstring& kind = line.kind;
  bool dir = kind == L"mkdir" || kind == L"opendir" || kind == L"closedir" || kind == L"rmdir" ||
             kind == L"renamedir";
  FsRecordSpec recordFields = {};
  recordFields.sequence = (*sequence)++;
  recordFields.pid = facts.pid;
  recordFields.isDirectory = dir ? 1 : 0;
  for (int i = 0; i < 8; ++i) recordFields.time[i] = time[i];
  recordFields.status = int32_t(uint32_t(Number(line, L"status", 0)));
  uint32_t options = dir ? kDirectoryFile : kNonDirectoryFile;
  if (kind == L"create" || kind == L"mkdir") {
    recordFields.major = FS_MAJOR_CREATE;
    recordFields.params[0] = kGenericRead | kGenericWrite;
    recordFields.params[1] = kDispositionOverwriteIf << 24 | options;
    recordFields.params[2] = dir ? kAttributeDirectory : kAttributeNormal;
    recordFields.params[3] = kShareRead;
    recordFields.information = uint32_t(Number(line, L"info", kFileCreated));
  } else if (kind == L"open" || kind == L"opendir") {
    recordFields.major = FS_MAJOR_CREATE;
    recordFields.params[0] = kGenericRead;
    recordFields.params[1] = kDispositionOpen << 24 | options;
    recordFields.params[3] = kShareRead;
    recordFields.information = uint32_t(Number(line, L"info", kFileOpened));
  } else if (kind == L"close" || kind == L"closedir") {
    recordFields.major = FS_MAJOR_CLOSE;
  } else if (kind == L"read" || kind == L"write") {
    recordFields.major = kind == L"read" ? FS_MAJOR_READ : FS_MAJOR_WRITE;
    uint64_t offset = Number(line, L"offset", 0);
    recordFields.params[0] = uint32_t(Number(line, L"length", 0));
    recordFields.params[2] = uint32_t(offset);
    recordFields.params[3] = uint32_t(offset >> 32);
    recordFields.information = recordFields.params[0];
  } else if (kind == L"delete" || kind == L"rmdir") {
    recordFields.major = FS_MAJOR_SET_INFO;
    recordFields.params[0] = FS_INFO_CLASS_DISPOSITION;
  }
  std::wstring path = paths.DevicePath(line.Field(L"path"));
  FeedRecord record{FeedDevice::kFileSystem, 0, {}};
  // A rename names its target as the caller handed it over: "\??\C:\..." for a drive path, as
  // a rename through the Win32 calls arrives at the file system.
  std::wstring to = line.Field(L"to");
  if (to.size() >= 2 && to[1] == L':') to = L"\\??\\" + to;
  record.bytes.resize(FS_REC_FIXED + path.size() * 2 + 16 + to.size() * 2);
  uint32_t size = 0;
  if (kind == L"rename" || kind == L"renamedir") {
    size = FsBuildRenameRecord(record.bytes.data(), record.bytes.size(), &recordFields, path.c_str(),
                               uint32_t(path.size()), to.c_str(), uint32_t(to.size()));
  } else {
    size = FsBuildPathRecord(record.bytes.data(), record.bytes.size(), &recordFields, path.c_str(),
                             uint32_t(path.size()));
  }
  record.bytes.resize(size);
  return record;
}

FeedRecord ProcessRecord(uint64_t* sequence, uint32_t kind, uint32_t id, uint32_t parent,
                         bool created, const int16_t time[8]) {
  FeedRecord record{FeedDevice::kProcess, PROCMON_QUEUE_PROCESS, std::vector<uint8_t>(PM_PROC_SIZE)};
  PmBuildProcessRecord(record.bytes.data(), record.bytes.size(), (*sequence)++, kind, id, parent,
                       created ? 1 : 0, time);
  return record;
}

FeedRecord ImageRecord(uint64_t* sequence, const LineFacts& facts, const std::wstring& path,
                       const int16_t time[8]) {
  uint32_t bytes = uint32_t(path.size() * 2);
  FeedRecord record{FeedDevice::kProcess, PROCMON_QUEUE_IMAGE,
                    std::vector<uint8_t>(PM_IMAGE_FIXED + bytes)};
  uint32_t size = PmBuildImageRecord(record.bytes.data(), record.bytes.size(), (*sequence)++,
                                     facts.pid, time, facts.imageBase, facts.imageSize,
                                     path.c_str(), bytes);
  record.bytes.resize(size);
  return record;
}

FeedRecord RegistryRecord(const TraceLine& line, const LineFacts& facts, const PathMapper& paths,
                          const int16_t time[8], uint64_t* sequence) {
  uint32_t notifyClass = 0;
  for (const RegistryClass& c : kRegistryClasses) {
    if (line.kind == c.kind) notifyClass = c.notifyClass;
  }
  std::wstring key = paths.KernelKey(line.Field(L"key"));
  const std::wstring& value = line.Field(L"value");
  uint32_t keyBytes = uint32_t(key.size() * 2), nameBytes = uint32_t(value.size() * 2);
  FeedRecord record{FeedDevice::kProcess, PROCMON_QUEUE_REGISTRY,
                    std::vector<uint8_t>(PM_REG_FIXED + keyBytes + nameBytes)};
  uint32_t size = PmBuildRegistryRecord(record.bytes.data(), record.bytes.size(), (*sequence)++,
                                        notifyClass, time, facts.pid, key.c_str(), keyBytes,
                                        value.c_str(), nameBytes);
  record.bytes.resize(size);
  return record;
}

}  // namespace

PathMapper::PathMapper() {
  for (wchar_t drive = L'A'; drive <= L'Z'; ++drive) {
    wchar_t name[3] = {drive, L':', 0};
    wchar_t target[MAX_PATH] = {};
    if (QueryDosDeviceW(name, target, MAX_PATH)) devices_[drive] = target;
  }
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    BYTE buffer[256];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
      wchar_t* text = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        sid_ = text;
        LocalFree(text);
      }
    }
    CloseHandle(token);
  }
}

PathMapper::PathMapper(std::map<wchar_t, std::wstring> devices, std::wstring userSid)
    : devices_(std::move(devices)), sid_(std::move(userSid)) {}

std::wstring PathMapper::DevicePath(const std::wstring& dosPath) const {
  if (dosPath.size() < 2 || dosPath[1] != L':') return dosPath;
  auto found = devices_.find(wchar_t(towupper(dosPath[0])));
  if (found == devices_.end()) return dosPath;
  return found->second + dosPath.substr(2);
}

std::wstring PathMapper::KernelKey(const std::wstring& key) const {
  struct Root {
    const wchar_t* shortName;
    const wchar_t* longName;
    std::wstring kernel;
  };
  const Root roots[] = {
      {L"HKLM", L"HKEY_LOCAL_MACHINE", L"\\REGISTRY\\MACHINE"},
      {L"HKCU", L"HKEY_CURRENT_USER", L"\\REGISTRY\\USER\\" + sid_},
      {L"HKU", L"HKEY_USERS", L"\\REGISTRY\\USER"},
      {L"HKCR", L"HKEY_CLASSES_ROOT", L"\\REGISTRY\\MACHINE\\SOFTWARE\\Classes"},
  };
  for (const Root& root : roots) {
    size_t length = 0;
    if (StartsWithNoCase(key, root.shortName, &length) ||
        StartsWithNoCase(key, root.longName, &length)) {
      return root.kernel + key.substr(length);
    }
  }
  return key;
}

void RecordTime(const SYSTEMTIME& local, int16_t time[8]) {
  time[0] = int16_t(local.wYear);
  time[1] = int16_t(local.wMonth);
  time[2] = int16_t(local.wDay);
  time[3] = int16_t(local.wHour);
  time[4] = int16_t(local.wMinute);
  time[5] = int16_t(local.wSecond);
  time[6] = int16_t(local.wMilliseconds);
  time[7] = int16_t(local.wDayOfWeek);
}

std::vector<FeedRecord> MakeRecords(const TraceLine& line, const LineFacts& facts,
                                    const PathMapper& paths, const int16_t time[8],
                                    uint64_t* fileSequence, uint64_t* processSequence) {
  const TraceKind* kind = FindTraceKind(line.kind);
  std::vector<FeedRecord> records;
  if (!kind) return records;
  switch (kind->target) {
    case TraceTarget::kFile:
      records.push_back(FileRecord(line, facts, paths, time, fileSequence));
      break;
    case TraceTarget::kRegistry:
      records.push_back(RegistryRecord(line, facts, paths, time, processSequence));
      break;
    case TraceTarget::kProcess:
      if (line.kind == L"start") {
        records.push_back(ProcessRecord(processSequence, kProcessKind, facts.pid, facts.parentPid,
                                        true, time));
        records.push_back(ProcessRecord(processSequence, kThreadKind, facts.threadId, facts.pid,
                                        true, time));
        records.push_back(
            ImageRecord(processSequence, facts, paths.DevicePath(facts.imagePath), time));
      } else if (line.kind == L"exit") {
        records.push_back(ProcessRecord(processSequence, kThreadKind, facts.threadId, facts.pid,
                                        false, time));
        records.push_back(ProcessRecord(processSequence, kProcessKind, facts.pid, facts.parentPid,
                                        false, time));
      } else {
        records.push_back(
            ImageRecord(processSequence, facts, paths.DevicePath(line.Field(L"path")), time));
      }
      break;
    case TraceTarget::kNetwork:
      break;
  }
  return records;
}

std::wstring QuotePipeField(const std::wstring& text) {
  if (!text.empty() && text.find_first_of(L" \t\"") == std::wstring::npos) return text;
  std::wstring quoted = L"\"";
  for (wchar_t c : text) {
    if (c == L'"') quoted += L'"';
    quoted += c;
  }
  return quoted + L"\"";
}

std::wstring NetworkRequest(const TraceLine& line, uint32_t pid) {
  auto f = [&](const wchar_t* name) { return L" " + QuotePipeField(line.Field(name)); };
  std::wstring p = std::to_wstring(pid);
  if (line.kind == L"connect") {
    std::wstring protocol = line.Has(L"protocol") ? line.Field(L"protocol") : L"TCP";
    return L"conversation " + p + f(L"local") + f(L"lport") + f(L"remote") + f(L"rport") + L" " +
           QuotePipeField(protocol);
  }
  if (line.kind == L"dns") return L"dns " + p + f(L"name") + f(L"address");
  if (line.kind == L"http") return L"http " + p + f(L"host") + f(L"url") + f(L"type");
  if (line.kind == L"mail") return L"mail " + p + f(L"name") + f(L"email") + f(L"subject");
  if (line.kind == L"hostname") return L"hostname" + f(L"address") + f(L"name");
  return {};
}
