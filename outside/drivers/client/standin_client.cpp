#include "standin_client.h"

#include <drivers/fsfilter_record.h>
#include <drivers/procmon_record.h>

namespace standin {

Service::Options FileSystemService() {
  // The literal's own terminator follows the written one, giving the double zero that ends a
  // dependency list.
  return {FSFILTER_SERVICE_NAME, L"vyrfilemonitordriver.sys", SERVICE_FILE_SYSTEM_DRIVER,
          L"FSFilter Activity Monitor", L"FltMgr\0"};
}

Service::Options ProcessService() {
  return {PROCMON_SERVICE_NAME, L"VyrPMDriver.sys", SERVICE_KERNEL_DRIVER, nullptr, nullptr};
}

Service::Service(const Options& options) : name_(options.name) {
  manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager_) return;
  std::wstring image = std::wstring(L"\\SystemRoot\\system32\\drivers\\") + options.image;
  // Creation fails when the name is already registered, which leads to the reopening below.
  service_ = CreateServiceW(manager_, options.name, options.name, SERVICE_ALL_ACCESS, options.type,
                            SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, image.c_str(), options.group, nullptr,
                            options.dependencies, nullptr, nullptr);
  if (!service_) {
    // Left over from an earlier run: start from a stopped driver.
    service_ = OpenServiceW(manager_, options.name, SERVICE_ALL_ACCESS);
    if (service_) Stop();
  }
  // A reused service keeps its registry key, so counts from an earlier run would still refuse
  // loads unless set to 0 here.
  SetRefusals(0);
  SetConnectionRefusals(0);
}

Service::~Service() {
  if (service_) {
    // Deletion only marks the service; it goes away once the driver has stopped and the open
    // handles are closed, hence stop, delete, close.
    Stop();
    DeleteService(service_);
    CloseServiceHandle(service_);
  }
  if (manager_) CloseServiceHandle(manager_);
}

DWORD Service::Start() { return StartServiceW(service_, 0, nullptr) ? 0 : GetLastError(); }

DWORD Service::Stop() {
  SERVICE_STATUS status;
  if (!ControlService(service_, SERVICE_CONTROL_STOP, &status)) return GetLastError();
  // Polls up to 1000 times at 10 ms, about ten seconds. A failed query makes State return 0, which
  // is not SERVICE_STOPPED, so polling goes on.
  for (int i = 0; i < 1000 && State() != SERVICE_STOPPED; ++i) Sleep(10);
  return 0;
}

DWORD Service::State() {
  SERVICE_STATUS status;
  return QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
}

static std::wstring ServiceKey(const std::wstring& name) {
  return L"SYSTEM\\CurrentControlSet\\Services\\" + name;
}

static void SetServiceValue(const std::wstring& service, const wchar_t* name, DWORD value) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ServiceKey(service).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void Service::SetRefusals(DWORD count) { SetServiceValue(name_, STANDIN_REFUSE_LOADS_VALUE, count); }

void Service::SetConnectionRefusals(DWORD count) { SetServiceValue(name_, STANDIN_REFUSE_CONNECTIONS_VALUE, count); }

// The driver lowers this value in the registry at each refused load, so after setting 3 and one
// refused start it reads 2. A missing value or another type gives 0.
DWORD Service::Refusals() {
  DWORD value = 0, size = sizeof value;
  RegGetValueW(HKEY_LOCAL_MACHINE, ServiceKey(name_).c_str(), STANDIN_REFUSE_LOADS_VALUE, RRF_RT_REG_DWORD, nullptr,
               &value, &size);
  return value;
}

Feed::Feed(const wchar_t* device) {
  handle_ = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
}

Feed::~Feed() {
  if (open()) CloseHandle(handle_);
}

// True also when the queue filled up partway: reply->consumed is then less than frames.size(), and
// the rest has to be sent again from that offset.
bool Feed::Send(const std::vector<uint8_t>& frames, StandinFeedReply* reply) {
  DWORD got = 0;
  *reply = {};
  return DeviceIoControl(handle_, IOCTL_STANDIN_FEED, const_cast<uint8_t*>(frames.data()),
                         static_cast<DWORD>(frames.size()), reply, sizeof *reply, &got, nullptr) &&
         got == sizeof *reply;
}

std::vector<StandinLogEntry> Feed::Log(uint32_t* total) {
  // Sized for a full log, so the driver never has to leave out entries for lack of room.
  std::vector<uint8_t> buffer(sizeof(StandinLogHeader) + STANDIN_LOG_ENTRIES * sizeof(StandinLogEntry));
  DWORD got = 0;
  std::vector<StandinLogEntry> entries;
  if (!DeviceIoControl(handle_, IOCTL_STANDIN_READ_LOG, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                       &got, nullptr) ||
      got < sizeof(StandinLogHeader)) {
    return entries;
  }
  StandinLogHeader header;
  memcpy(&header, buffer.data(), sizeof header);
  if (total) *total = header.total;
  entries.resize(header.count);
  memcpy(entries.data(), buffer.data() + sizeof header, header.count * sizeof(StandinLogEntry));
  return entries;
}

// A failed call leaves the zeroed status as the result.
StandinStatus Feed::Status() {
  StandinStatus status{};
  DWORD got = 0;
  DeviceIoControl(handle_, IOCTL_STANDIN_STATUS, nullptr, 0, &status, sizeof status, &got, nullptr);
  return status;
}

bool Feed::Reset() {
  DWORD got = 0;
  return DeviceIoControl(handle_, IOCTL_STANDIN_RESET, nullptr, 0, nullptr, 0, &got, nullptr);
}

bool Feed::FailCommand(uint32_t command, uint32_t count) {
  StandinFailCommand fail{command, count};
  DWORD got = 0;
  return DeviceIoControl(handle_, IOCTL_STANDIN_FAIL_COMMAND, &fail, sizeof fail, nullptr, 0, &got, nullptr);
}

void AddFrame(std::vector<uint8_t>& frames, uint32_t queue, const std::vector<uint8_t>& record) {
  size_t used = frames.size();
  // Grown by exactly one header and the record; `used` still holds the old end, where the new
  // frame is written.
  frames.resize(used + sizeof(StandinFrameHeader) + record.size());
  StandinAppendFrame(frames.data(), frames.size(), &used, queue, record.data(), static_cast<uint32_t>(record.size()));
}

std::vector<uint8_t> Frames(uint32_t queue, const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> frames;
  for (const auto& record : records) AddFrame(frames, queue, record);
  return frames;
}

int EventSignalled(const wchar_t* name) {
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (!event) return -1;
  // A zero timeout only polls, but a successful wait resets an auto-reset event, so a second call
  // may then return 0.
  DWORD wait = WaitForSingleObject(event, 0);
  CloseHandle(event);
  return wait == WAIT_OBJECT_0 ? 1 : 0;
}

}  // namespace standin
