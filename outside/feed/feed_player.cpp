#include "feed_player.h"

#include <tlhelp32.h>

#include <cwctype>

#include "demo_channel.h"
#include "standin_client.h"

#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

namespace {

// One feed call carries at most this much; a larger batch goes in several.
constexpr size_t kMaxFeedBytes = 8u << 20;
constexpr DWORD kFullQueuePauseMs = 5;
constexpr DWORD kCapturePollMs = 100;
constexpr DWORD kWorkerStartMs = 20000;
constexpr DWORD kModuleWaitMs = 10000;
constexpr DWORD kPipeWaitMs = 5000;
constexpr DWORD kWatchEveryMs = 500;
constexpr int kWatchImageTries = 10;

// The program file of a process: its first module.
bool MainModule(DWORD pid, uint64_t* base, uint64_t* size, std::wstring* path) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  bool found = Module32FirstW(snapshot, &entry) != FALSE;
  if (found) {
    *base = uint64_t(uintptr_t(entry.modBaseAddr));
    *size = entry.modBaseSize;
    *path = entry.szExePath;
  }
  CloseHandle(snapshot);
  return found;
}

std::wstring WithoutSlash(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::wstring FileName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
  size_t n = wcslen(suffix);
  return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, suffix) == 0;
}

bool UnderFolder(const std::wstring& path, const std::wstring& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 &&
         _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
         path[folder.size()] == L'\\';
}

// Base and size of a module of the process, by file name, once its loader lists it.
bool FindModule(DWORD pid, const std::wstring& fileName, uint64_t* base, uint64_t* size) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Module32FirstW(snapshot, &entry); more && !found;
       more = Module32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szModule, fileName.c_str()) == 0) {
      *base = uint64_t(uintptr_t(entry.modBaseAddr));
      *size = entry.modBaseSize;
      found = true;
    }
  }
  CloseHandle(snapshot);
  return found;
}

DWORD FindProcessByName(const wchar_t* image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD pid = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !pid;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, image) == 0) pid = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return pid;
}

}  // namespace

struct FeedPlayer::Worker {
  std::wstring name;
  std::wstring path;
  HANDLE process = nullptr;
  DemoChannel channel;
  DWORD pid = 0, tid = 0, parentPid = 0;
  uint64_t base = 0, size = 0;

  ~Worker() {
    if (process) CloseHandle(process);
  }
};

std::wstring DefaultDemoDir() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return WithoutSlash(temp) + L"\\TarvikDemo";
}

TraceVariables MachineVariables(const std::wstring& demoDir) {
  wchar_t temp[MAX_PATH] = {}, windows[MAX_PATH] = {}, system[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  GetWindowsDirectoryW(windows, MAX_PATH);
  GetSystemDirectoryW(system, MAX_PATH);
  return {{L"DEMO", WithoutSlash(demoDir)},
          {L"TEMP", WithoutSlash(temp)},
          {L"WINDOWS", WithoutSlash(windows)},
          {L"SYSTEM", WithoutSlash(system)}};
}

FeedPlayer::FeedPlayer(std::vector<TraceLine> lines, FeedOptions options)
    : lines_(std::move(lines)), options_(std::move(options)) {
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (options_.demoDir.empty()) options_.demoDir = DefaultDemoDir();
  options_.demoDir = WithoutSlash(options_.demoDir);
  if (options_.speed <= 0) options_.speed = 1.0;
}

FeedPlayer::~FeedPlayer() {
  EndAllWorkers();
  if (stop_) CloseHandle(stop_);
}

void FeedPlayer::Stop() { SetEvent(stop_); }

void FeedPlayer::Sleep(DWORD ms) { WaitForSingleObject(stop_, ms); }

standin::Feed* FeedPlayer::Device(FeedDevice device) {
  std::unique_ptr<standin::Feed>& feed = devices_[device == FeedDevice::kFileSystem ? 0 : 1];
  if (!feed || !feed->open()) {
    feed = std::make_unique<standin::Feed>(device == FeedDevice::kFileSystem ? FSFILTER_FEED_DEVICE
                                                                             : PROCMON_FEED_DEVICE);
  }
  return feed->open() ? feed.get() : nullptr;
}

bool FeedPlayer::Capturing() {
  bool any = false;
  for (FeedDevice device : {FeedDevice::kFileSystem, FeedDevice::kProcess}) {
    standin::Feed* feed = Device(device);
    if (!feed) continue;
    if (!feed->Status().capturing) {
      // A driver reloaded by the next capture is a new device: open it afresh then.
      devices_[device == FeedDevice::kFileSystem ? 0 : 1].reset();
      return false;
    }
    any = true;
  }
  return any;
}

// False when stopped or when the wait ran out.
bool FeedPlayer::WaitForCapture() {
  DWORD start = GetTickCount();
  while (!Capturing()) {
    waiting_ = true;
    if (WaitForSingleObject(stop_, kCapturePollMs) == WAIT_OBJECT_0 ||
        (options_.waitSeconds && GetTickCount() - start >= options_.waitSeconds * 1000)) {
      waiting_ = false;
      if (options_.waitSeconds) error_ = L"no capture within " + std::to_wstring(options_.waitSeconds) + L" s";
      return false;
    }
  }
  waiting_ = false;
  return true;
}

int FeedPlayer::Play() {
  CreateDirectoryW(options_.demoDir.c_str(), nullptr);
  int code = options_.rate ? PlayRate() : PlayTrace();
  EndAllWorkers();  // none outlives its feed
  return code;
}

int FeedPlayer::PlayTrace() {
  bool complete = true;
  do {
    DWORD roundStart = GetTickCount();
    DWORD paused = 0;
    for (size_t i = 0; i < lines_.size();) {
      // The lines of one time go together.
      size_t end = i;
      while (end < lines_.size() && lines_[end].timeMs == lines_[i].timeMs) ++end;
      DWORD due = DWORD(double(lines_[i].timeMs) / options_.speed);
      for (;;) {
        if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return 1;
        if (!Capturing()) {
          DWORD pauseStart = GetTickCount();
          if (!WaitForCapture()) return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0 ? 1 : 2;
          paused += GetTickCount() - pauseStart;
        }
        if (options_.watch) WatchTick();
        DWORD now = GetTickCount() - roundStart - paused;
        if (now >= due) break;
        Sleep(due - now < 50 ? due - now : 50);
      }
      std::vector<FeedRecord> records;
      for (size_t k = i; k < end; ++k) {
        if (!PlayLine(lines_[k], &records)) return 1;
      }
      if (!SendRecords(records)) complete = false;
      i = end;
    }
    EndAllWorkers();
  } while (!options_.once && WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0);
  if (counts_.idle || counts_.refused || counts_.networkFailed || counts_.skipped) complete = false;
  return complete ? 0 : 1;
}

bool FeedPlayer::PlayLine(const TraceLine& line, std::vector<FeedRecord>* records) {
  const TraceKind* kind = FindTraceKind(line.kind);
  if (!kind) return true;  // the reader lets none through
  LineFacts facts;
  auto worker = workers_.find(line.process);
  if (line.kind == L"start") {
    if (!StartWorker(line, &facts)) return false;
  } else if (worker != workers_.end()) {
    facts.pid = worker->second->pid;
    facts.threadId = worker->second->tid;
    facts.parentPid = worker->second->parentPid;
  } else {
    uint64_t pid = 0;
    if (!ParseTraceNumber(line.process, &pid)) {
      error_ = L"line " + std::to_wstring(line.number) + L": " + line.process + L" is not running";
      return false;
    }
    facts.pid = uint32_t(pid);  // a running process named by its id
  }
  ++counts_.kinds[line.kind];
  if (kind->target == TraceTarget::kNetwork) {
    if (SendNetwork(NetworkRequest(line, facts.pid)) && line.kind != L"hostname") {
      ++counts_.lists[line.kind == L"connect" ? L"conversation" : line.kind];
    }
    return true;
  }
  if (kind->target == TraceTarget::kFile) MakeFileReal(line);
  if (line.kind == L"load" && worker != workers_.end()) {
    Worker& w = *worker->second;
    std::wstring path = line.Field(L"path");
    std::wstring answer = w.channel.Ask(L"load " + path, kModuleWaitMs);
    DWORD start = GetTickCount();
    while (answer == L"ok" && !FindModule(w.pid, FileName(path), &facts.imageBase, &facts.imageSize) &&
           GetTickCount() - start < kModuleWaitMs) {
      Sleep(20);
    }
    if (!facts.imageSize) {
      // No real image to point at: reporting one would send the program to an empty address.
      ++counts_.skipped;
      error_ = L"line " + std::to_wstring(line.number) + L": " + line.process + L" could not load " + path +
               L" (" + (answer.empty() ? std::wstring(L"no answer") : answer) + L")";
      return true;
    }
  }
  if (line.kind == L"exit" && worker != workers_.end()) EndWorker(line.process, true);
  SYSTEMTIME now;
  GetLocalTime(&now);
  int16_t time[8];
  RecordTime(now, time);
  for (FeedRecord& record :
       MakeRecords(line, facts, paths_, time, &fileSequence_, &processSequence_)) {
    records->push_back(std::move(record));
  }
  return true;
}

bool FeedPlayer::StartWorker(const TraceLine& line, LineFacts* facts) {
  auto fail = [&](const std::wstring& why) {
    error_ = L"line " + std::to_wstring(line.number) + L": " + why;
    return false;
  };
  if (workers_.count(line.process)) EndWorker(line.process, true);
  auto worker = std::make_unique<Worker>();
  worker->name = line.process;
  worker->path = line.Has(L"path") ? line.Field(L"path") : options_.demoDir + L"\\" + line.process;
  if (GetFileAttributesW(worker->path.c_str()) == INVALID_FILE_ATTRIBUTES &&
      !CopyFileW(options_.workerExe.c_str(), worker->path.c_str(), FALSE)) {
    return fail(L"cannot make " + worker->path + L" (error " + std::to_wstring(GetLastError()) + L")");
  }
  if (!worker->channel.Create()) return fail(L"cannot make the worker's channel");

  HANDLE parent = nullptr;
  worker->parentPid = GetCurrentProcessId();
  const std::wstring& parentName = line.Field(L"parent");
  auto parentWorker = workers_.find(parentName);
  if (!parentName.empty() && parentWorker != workers_.end()) {
    parent = OpenProcess(PROCESS_CREATE_PROCESS, FALSE, parentWorker->second->pid);
    if (parent) worker->parentPid = parentWorker->second->pid;
  }
  SIZE_T attributeBytes = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeBytes);
  std::vector<uint8_t> attributeBuffer(attributeBytes);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
  bool haveAttributes = parent && InitializeProcThreadAttributeList(attributes, 1, 0, &attributeBytes) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS,
                                                  &parent, sizeof parent, nullptr, nullptr);
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof si;
  if (haveAttributes) si.lpAttributeList = attributes;
  std::wstring command = line.Has(L"cmd") ? line.Field(L"cmd") : L"\"" + worker->path + L"\"";
  SetEnvironmentVariableW(kDemoChannelVariable, worker->channel.Name().c_str());
  PROCESS_INFORMATION pi = {};
  BOOL created = CreateProcessW(worker->path.c_str(), &command[0], nullptr, nullptr, FALSE,
                                haveAttributes ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr,
                                options_.demoDir.c_str(), &si.StartupInfo, &pi);
  DWORD error = GetLastError();
  SetEnvironmentVariableW(kDemoChannelVariable, nullptr);
  if (haveAttributes) DeleteProcThreadAttributeList(attributes);
  if (parent) CloseHandle(parent);
  if (!created) return fail(L"cannot start " + worker->path + L" (error " + std::to_wstring(error) + L")");
  CloseHandle(pi.hThread);
  worker->process = pi.hProcess;
  worker->pid = pi.dwProcessId;
  worker->tid = pi.dwThreadId;
  if (!worker->channel.Accept(worker->process, kWorkerStartMs)) {
    TerminateProcess(worker->process, 1);
    return fail(L"the worker " + line.process + L" did not answer");
  }
  DWORD start = GetTickCount();
  while (!FindModule(worker->pid, FileName(worker->path), &worker->base, &worker->size) &&
         GetTickCount() - start < kModuleWaitMs) {
    Sleep(20);
  }
  ownPids_[worker->pid] = true;
  facts->pid = worker->pid;
  facts->threadId = worker->tid;
  facts->parentPid = worker->parentPid;
  facts->imageBase = worker->base;
  facts->imageSize = worker->size;
  facts->imagePath = worker->path;
  workers_[line.process] = std::move(worker);
  return true;
}

void FeedPlayer::EndWorker(const std::wstring& name, bool wait) {
  auto found = workers_.find(name);
  if (found == workers_.end()) return;
  Worker& w = *found->second;
  w.channel.Tell(L"exit");
  if (WaitForSingleObject(w.process, wait ? kWorkerStartMs : 0) != WAIT_OBJECT_0) {
    TerminateProcess(w.process, 0);
    WaitForSingleObject(w.process, kWorkerStartMs);
  }
  workers_.erase(found);
}

void FeedPlayer::EndAllWorkers() {
  while (!workers_.empty()) EndWorker(workers_.begin()->first, true);
}

// Files under %DEMO% exist for real, so what points at them finds them; a library or program
// the trace drops there is a copy of ours, so that it can be loaded or started.
void FeedPlayer::MakeFileReal(const TraceLine& line) {
  const std::wstring& path = line.Field(L"path");
  if (!UnderFolder(path, options_.demoDir)) return;
  const std::wstring& kind = line.kind;
  if (kind == L"create" || kind == L"write") {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES || kind == L"create") {
      const std::wstring& source = EndsWithNoCase(path, L".dll")   ? options_.helperDll
                                   : EndsWithNoCase(path, L".exe") ? options_.workerExe
                                                                   : std::wstring();
      if (!source.empty() && CopyFileW(source.c_str(), path.c_str(), FALSE)) return;
    }
    if (EndsWithNoCase(path, L".dll") || EndsWithNoCase(path, L".exe")) return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              kind == L"create" ? CREATE_ALWAYS : OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    uint64_t length = 0;
    if (line.Has(L"length")) ParseTraceNumber(line.Field(L"length"), &length);
    std::string bytes(size_t(length > (1u << 20) ? (1u << 20) : length), 'x');
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
  } else if (kind == L"mkdir") {
    CreateDirectoryW(path.c_str(), nullptr);
  } else if (kind == L"rename" || kind == L"renamedir") {
    if (UnderFolder(line.Field(L"to"), options_.demoDir)) {
      MoveFileExW(path.c_str(), line.Field(L"to").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  } else if (kind == L"delete") {
    DeleteFileW(path.c_str());
  } else if (kind == L"rmdir") {
    RemoveDirectoryW(path.c_str());
  }
}

bool FeedPlayer::SendRecords(const std::vector<FeedRecord>& records) {
  bool ok = true;
  for (FeedDevice device : {FeedDevice::kFileSystem, FeedDevice::kProcess}) {
    std::vector<uint8_t> frames;
    for (const FeedRecord& record : records) {
      if (record.device != device) continue;
      if (frames.size() + record.bytes.size() + sizeof(StandinFrameHeader) > kMaxFeedBytes) {
        ok = SendTo(device, std::move(frames)) && ok;
        frames.clear();
      }
      standin::AddFrame(frames, record.queue, record.bytes);
      ++counts_.sent;
      // The program shows process, thread and image records in one list, registry in another.
      const wchar_t* list = device == FeedDevice::kFileSystem        ? L"file"
                            : record.queue == PROCMON_QUEUE_REGISTRY ? L"registry"
                                                                     : L"process";
      ++counts_.lists[list];
    }
    if (!frames.empty()) ok = SendTo(device, std::move(frames)) && ok;
  }
  return ok;
}

// Sends frames whole, resending from where a full queue stopped; pauses while capture is off
// so that nothing is dropped as idle.
bool FeedPlayer::SendTo(FeedDevice device, std::vector<uint8_t> frames) {
  size_t at = 0;
  auto countFrames = [&](size_t from) {
    uint64_t n = 0;
    while (from + sizeof(StandinFrameHeader) <= frames.size()) {
      StandinFrameHeader header;
      memcpy(&header, frames.data() + from, sizeof header);
      n += 1 + header.repeat;
      from += sizeof header + header.size;
    }
    return n;
  };
  while (at < frames.size()) {
    standin::Feed* feed = Capturing() ? Device(device) : nullptr;
    if (!feed) {
      if (!WaitForCapture()) {
        counts_.refused += countFrames(at);
        return false;
      }
      continue;
    }
    std::vector<uint8_t> rest(frames.begin() + long(at), frames.end());
    StandinFeedReply reply = {};
    if (!feed->Send(rest, &reply)) {
      counts_.refused += countFrames(at);
      error_ = L"the driver refused a feed call (error " + std::to_wstring(GetLastError()) + L")";
      return false;
    }
    counts_.queued += reply.queued;
    counts_.filtered += reply.filtered;
    counts_.idle += reply.idle;
    at += reply.consumed;
    if (at < frames.size()) {
      ++counts_.resends;
      Sleep(kFullQueuePauseMs);
    }
  }
  return true;
}

DWORD FeedPlayer::TarvikPid() {
  if (options_.tarvikPid) return options_.tarvikPid;
  if (!tarvikPid_) tarvikPid_ = FindProcessByName(L"Tarvik.exe");
  return tarvikPid_;
}

bool FeedPlayer::SendNetwork(const std::wstring& request) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD pid = TarvikPid();
    if (!pid) break;
    std::wstring name = L"\\\\.\\pipe\\KordoEngineFeed-" + std::to_wstring(pid);
    wchar_t reply[512] = {};
    DWORD read = 0;
    BOOL called = FALSE;
    // Another client may take the free instance first: wait for the next one.
    for (DWORD start = GetTickCount();;) {
      called = CallNamedPipeW(name.c_str(), const_cast<wchar_t*>(request.data()),
                              DWORD(request.size() * sizeof(wchar_t)), reply, sizeof reply - 2, &read,
                              kPipeWaitMs);
      if (called || GetLastError() != ERROR_PIPE_BUSY || GetTickCount() - start > kPipeWaitMs) break;
    }
    if (called) {
      std::wstring answer(reply, read / sizeof(wchar_t));
      if (answer.compare(0, 2, L"ok") == 0) {
        ++counts_.network;
        return true;
      }
      ++counts_.networkFailed;
      error_ = L"the engine answered \"" + answer + L"\" to \"" + request + L"\"";
      return false;
    }
    tarvikPid_ = 0;  // the program may have been started again: look once more
  }
  ++counts_.networkFailed;
  error_ = L"no engine feed pipe for \"" + request + L"\"";
  return false;
}

void FeedPlayer::WatchTick() {
  DWORD now = GetTickCount();
  if (watchStarted_ && now - lastWatch_ < kWatchEveryMs) return;
  lastWatch_ = now;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  std::map<DWORD, Watched> seen;
  PROCESSENTRY32W process = {};
  process.dwSize = sizeof process;
  for (BOOL more = Process32FirstW(snapshot, &process); more; more = Process32NextW(snapshot, &process)) {
    seen[process.th32ProcessID].parent = process.th32ParentProcessID;
  }
  THREADENTRY32 thread = {};
  thread.dwSize = sizeof thread;
  for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
    auto found = seen.find(thread.th32OwnerProcessID);
    if (found != seen.end() && !found->second.thread) found->second.thread = thread.th32ThreadID;
  }
  CloseHandle(snapshot);
  seen.erase(GetCurrentProcessId());
  for (const auto& own : ownPids_) seen.erase(own.first);
  if (!watchStarted_) {
    watched_ = seen;  // what ran before the feed is not news
    watchStarted_ = true;
    return;
  }
  SYSTEMTIME local;
  GetLocalTime(&local);
  int16_t time[8];
  RecordTime(local, time);
  std::vector<FeedRecord> records;
  auto add = [&](const wchar_t* kind, const LineFacts& facts) {
    TraceLine line;
    line.kind = kind;
    line.fields[L"path"] = facts.imagePath;
    for (FeedRecord& r : MakeRecords(line, facts, paths_, time, &fileSequence_, &processSequence_)) {
      // An image not listed yet follows later; a thread not known is left out.
      if (r.queue == PROCMON_QUEUE_IMAGE && !facts.imageSize) continue;
      bool thread = r.queue == PROCMON_QUEUE_PROCESS && PmGet32(r.bytes.data() + PM_PROC_KIND) != 1;
      if (thread && !facts.threadId) continue;
      records.push_back(std::move(r));
    }
  };
  for (auto& [pid, facts] : seen) {
    auto before = watched_.find(pid);
    if (before == watched_.end()) {
      LineFacts f;
      f.pid = pid;
      f.parentPid = facts.parent;
      f.threadId = facts.thread;
      facts.imageTries = MainModule(pid, &f.imageBase, &f.imageSize, &f.imagePath) ? 0 : kWatchImageTries;
      add(L"start", f);
    } else if (before->second.imageTries > 0) {
      facts.thread = before->second.thread;
      facts.imageTries = before->second.imageTries - 1;
      LineFacts f;
      f.pid = pid;
      if (MainModule(pid, &f.imageBase, &f.imageSize, &f.imagePath)) {
        facts.imageTries = 0;
        add(L"load", f);
      }
    } else {
      facts.thread = before->second.thread;
    }
  }
  for (const auto& [pid, facts] : watched_) {
    if (seen.count(pid)) continue;
    LineFacts f;
    f.pid = pid;
    f.parentPid = facts.parent;
    f.threadId = facts.thread;
    add(L"exit", f);
  }
  watched_ = std::move(seen);
  if (!records.empty()) SendRecords(records);
}

// Batches every few milliseconds, as many records as the rate owes by then.
int FeedPlayer::PlayRate() {
  constexpr DWORD kBatchEveryMs = 10;
  std::wstring dataFile = options_.demoDir + L"\\rate.dat";
  TraceLine write, query, image;
  write.kind = L"write";
  write.fields = {{L"path", dataFile}, {L"length", L"4096"}};
  query.kind = L"queryvalue";
  query.fields = {{L"key", L"HKCU\\Software\\Tarvik Demo\\Rate"}, {L"value", L"Counter"}};
  image.kind = L"load";
  LineFacts facts;
  facts.pid = GetCurrentProcessId();
  facts.threadId = GetCurrentThreadId();
  uint64_t base = 0, size = 0;
  std::wstring path;
  if (MainModule(facts.pid, &base, &size, &path)) {
    facts.imageBase = base;
    facts.imageSize = size;
    image.fields[L"path"] = path;
  }
  const uint64_t total = uint64_t(options_.rate) * options_.rateSeconds;
  uint64_t made = 0;
  if (!WaitForCapture()) return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0 ? 1 : 2;
  DWORD start = GetTickCount(), paused = 0;
  bool complete = true;
  while (made < total) {
    if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return 1;
    if (!Capturing()) {
      DWORD pauseStart = GetTickCount();
      if (!WaitForCapture()) return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0 ? 1 : 2;
      paused += GetTickCount() - pauseStart;
    }
    uint64_t elapsed = GetTickCount() - start - paused;
    uint64_t owed = elapsed * options_.rate / 1000;
    if (owed > total) owed = total;
    SYSTEMTIME local;
    GetLocalTime(&local);
    int16_t time[8];
    RecordTime(local, time);
    std::vector<FeedRecord> records;
    for (; made < owed; ++made) {
      switch (made % 4) {
        case 0:
          for (FeedRecord& r : MakeRecords(write, facts, paths_, time, &fileSequence_, &processSequence_)) {
            records.push_back(std::move(r));
          }
          break;
        case 1:
          for (FeedRecord& r : MakeRecords(query, facts, paths_, time, &fileSequence_, &processSequence_)) {
            records.push_back(std::move(r));
          }
          break;
        case 2:
          for (FeedRecord& r : MakeRecords(image, facts, paths_, time, &fileSequence_, &processSequence_)) {
            records.push_back(std::move(r));
          }
          break;
        default: {
          // A thread start or end of our own process, in turn.
          FeedRecord r{FeedDevice::kProcess, PROCMON_QUEUE_PROCESS, std::vector<uint8_t>(PM_PROC_SIZE)};
          PmBuildProcessRecord(r.bytes.data(), r.bytes.size(), processSequence_++, 2, facts.threadId, facts.pid,
                               (made / 4) % 2 == 0, time);
          records.push_back(std::move(r));
        }
      }
    }
    counts_.kinds[L"rate"] += records.size();
    if (!records.empty() && !SendRecords(records)) complete = false;
    if (made < total) Sleep(kBatchEveryMs);
  }
  if (counts_.idle || counts_.refused) complete = false;
  return complete ? 0 : 1;
}

std::wstring FeedPlayer::ReportText() const {
  std::wstring text;
  auto line = [&](const std::wstring& key, uint64_t value) {
    text += key + L" " + std::to_wstring(value) + L"\r\n";
  };
  line(L"sent", counts_.sent);
  line(L"queued", counts_.queued);
  line(L"filtered", counts_.filtered);
  line(L"idle", counts_.idle);
  line(L"resends", counts_.resends);
  line(L"refused", counts_.refused);
  line(L"network", counts_.network);
  line(L"network-failed", counts_.networkFailed);
  line(L"skipped", counts_.skipped);
  for (const auto& kind : counts_.kinds) line(L"kind " + kind.first, kind.second);
  for (const auto& list : counts_.lists) line(L"list " + list.first, list.second);
  return text;
}
