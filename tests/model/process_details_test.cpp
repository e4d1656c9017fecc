// Process details from the live system (this test's own process, a child notepad and signed
// children), and through a replaced system seam for what a live process cannot show.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model_support.h"
#include "process_details.h"
#include "resource.h"
#include "tarvik_doc.h"

namespace {

// Passes the length along, so a zero inside the CString would stay in the result and show in a
// comparison.
std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

// Expected texts are loaded from the string resources by id, so most checks do not depend on their
// wording.
std::wstring Text(UINT id) {
  CString text;
  text.LoadString(id);
  return W(text);
}

// A child process, ended and closed at the end of the scope.
struct Child {
  // All zero means that no process was started; Started and the destructor both go by hProcess.
  PROCESS_INFORMATION pi = {};
  std::wstring commandLine;
  explicit Child(const std::wstring& command) : commandLine(command) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // CreateProcessW may write into its command line, so it gets a writable, zero-ended copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) pi = {};
  }
  ~Child() {
    if (pi.hProcess) {
      TerminateProcess(pi.hProcess, 0);
      // TerminateProcess only starts the ending; the wait, ten seconds at most, lets it complete
      // before the handles are closed.
      WaitForSingleObject(pi.hProcess, 10000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
  bool Started() const { return pi.hProcess != nullptr; }
  DWORD Id() const { return pi.dwProcessId; }
  // Until the process has its modules (it is then past its loader).
  bool WaitUntilLoaded() const {
    // For a console program this returns at once, so the loop below does the real waiting there.
    WaitForInputIdle(pi.hProcess, 10000);
    for (int i = 0; i < 200; ++i) {
      HMODULE modules[4];
      DWORD needed = 0;
      // The size needed covers the whole module list even if it exceeds the four entries here. Two
      // modules or more mean that something besides the main image is loaded. 200 tries with 50 ms
      // between them make about ten seconds.
      if (EnumProcessModules(pi.hProcess, modules, sizeof modules, &needed) && needed >= 2 * sizeof(HMODULE))
        return true;
      Sleep(50);
    }
    return false;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
};

// Walks a snapshot of the running processes to find this one's entry; the result stays 0 if it is
// not there.
DWORD ParentOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  CloseHandle(snapshot);
  return parent;
}

std::wstring ExpectedUser() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token);
  // The buffer holds a TOKEN_USER followed by the SID it points to, so it must stay alive until
  // the account lookup is done.
  BYTE buffer[512];
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  wchar_t account[260], domain[260];
  DWORD accountChars = 260, domainChars = 260;
  SID_NAME_USE use;
  LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, account, &accountChars, domain,
                    &domainChars, &use);
  // The form the details are expected to use is two backslashes, the domain, a backslash and the
  // account.
  return std::wstring(L"\\\\") + domain + L"\\" + account;
}

std::wstring ThisImagePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Gives the full path where the system's standard search finds the name, or an empty string when
// it finds nothing.
std::wstring SearchPathOf(const wchar_t* name) {
  wchar_t found[520] = {};
  return SearchPathW(nullptr, name, nullptr, 520, found, nullptr) ? found : L"";
}

// Declared here because the live tests start these images too, ahead of the definition beside the
// signature tests.
std::wstring DetailsImage(const wchar_t* name);

// --- Live processes ---------------------------------------------------------------------------

TEST(LiveDetails, ThisProcess) {
  CTarvikDoc doc;
  // Made with new, added to the document and not deleted here; tests that keep a process out of
  // the document use a local object instead.
  CProcessInfo* self = new CProcessInfo(GetCurrentProcessId(), &doc);
  doc.AddRootProcess(self);
  ASSERT_TRUE(self->GatherProcessDetails());

  const std::wstring path = ThisImagePath();
  // Paths are compared in lower case, since Windows can report the same file with different
  // capitals.
  EXPECT_EQ(Lower(W(self->m_strImagePath)), Lower(path));
  EXPECT_EQ(Lower(W(self->m_strImageName)), Lower(path.substr(path.rfind(L'\\') + 1)));
  EXPECT_EQ(W(self->m_strCommandLine), GetCommandLineW()) << "read from the environment block as it is";
  EXPECT_EQ(W(self->m_strUser), ExpectedUser());
  EXPECT_EQ(self->m_dwParentProcessId, ParentOfThisProcess());
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  EXPECT_EQ(self->m_dwSessionId, session);
  EXPECT_NE(self->m_dwPebAddress, 0u);
  EXPECT_EQ(W(self->m_strApplicationType), Text(IDS_APPTYPE_CONSOLE));
  EXPECT_NE(self->m_hProcess, nullptr) << "the handle is kept for later refreshes";
  // A module handle is the module's load address, so the main image's base must equal the handle
  // of this program.
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(self->m_mainImage.lpBaseOfDll),
            reinterpret_cast<UINT_PTR>(GetModuleHandleW(nullptr)));
  EXPECT_EQ(self->GetStartTime().GetStatus(), COleDateTime::valid);
  EXPECT_GE(self->GetStartTime().GetYear(), 2000);
  // A process that is still running shows this placeholder in place of an exit time.
  EXPECT_EQ(W(self->GetExitTimeText()), L"- : - : -");
  // Two hex digits for each byte: 16 bytes of MD5 make 32 characters, 20 bytes of SHA-1 make 40.
  EXPECT_EQ(W(self->m_strMD5).size(), 32u);
  EXPECT_EQ(W(self->m_strSHA1).size(), 40u);
  // The test program is not signed.
  const auto findings = self->GetFindings();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(W(findings[0].m_strText), Text(IDS_FILE_NOT_SIGNED));

  // Enabled privileges by their system names (descriptions, where the system has them).
  ASSERT_FALSE(self->m_arrPrivileges.empty());
  for (const CPrivilegeInfo* privilege : self->m_arrPrivileges) {
    SCOPED_TRACE(testing::PrintToString(W(privilege->m_strName)));
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(W(privilege->m_strName).rfind(L"Se", 0), 0u);
    EXPECT_NE(W(privilege->m_strName).find(L"Privilege"), std::wstring::npos);
  }

  // The main module is not in the list; every other module is once in the document's list.
  const CModuleList modules = self->GetModules();
  ASSERT_FALSE(modules.empty());
  std::set<DWORD> handles;
  // insert reports false in second when the address is already in the set, which would mean a
  // module listed twice.
  for (const CModuleInfo* module : doc.m_lstModules) EXPECT_TRUE(handles.insert(module->m_hModule).second);
  for (const CModuleInfo* module : modules) {
    EXPECT_NE(module->m_hModule, reinterpret_cast<UINT_PTR>(GetModuleHandleW(nullptr)));
    EXPECT_NE(std::find(doc.m_lstModules.begin(), doc.m_lstModules.end(), module), doc.m_lstModules.end());
  }
  // With one process gathered, equal sizes and the membership check above mean that the document
  // holds that process's modules and nothing more.
  EXPECT_EQ(modules.size(), doc.m_lstModules.size());
}

// Gathers two live processes into one document, to see that a module loaded at the same address in
// both is a single shared object, and that a later gathering picks up a changed priority.
TEST(LiveDetails, ChildNotepadSharesModulesAndFollowsItsPriority) {
  const std::wstring command = L"notepad.exe \"C:\\some file.txt\"";
  Child notepad(command);
  ASSERT_TRUE(notepad.Started());
  // Gathering too early could meet a child whose loader has not finished, with its module list
  // still incomplete.
  ASSERT_TRUE(notepad.WaitUntilLoaded());

  CTarvikDoc doc;
  CProcessInfo* self = new CProcessInfo(GetCurrentProcessId(), &doc);
  doc.AddRootProcess(self);
  CProcessInfo* child = new CProcessInfo(notepad.Id(), &doc);
  doc.AddRootProcess(child);
  ASSERT_TRUE(self->GatherProcessDetails());
  ASSERT_TRUE(child->GatherProcessDetails());

  EXPECT_EQ(Lower(W(child->m_strImageName)), L"notepad.exe");
  // Notepad parses its command line in place, writing a zero over the closing quote; what lies
  // before the zero is what the process shows.
  EXPECT_EQ(W(child->m_strCommandLine).rfind(L"notepad.exe \"C:\\some file.txt", 0), 0u)
      << testing::PrintToString(W(child->m_strCommandLine));
  EXPECT_EQ(child->m_dwParentProcessId, GetCurrentProcessId());
  EXPECT_EQ(W(child->m_strUser), ExpectedUser());
  EXPECT_EQ(W(child->m_strApplicationType), Text(IDS_APPTYPE_WINDOWS));
  EXPECT_EQ(W(child->GetPriorityText()), Text(IDS_PRIORITY_NORMAL));
  EXPECT_EQ(W(child->GetExitTimeText()), L"- : - : -");
  EXPECT_EQ(child->GetStartTime().GetStatus(), COleDateTime::valid);

  // ntdll is one object in the document, in both processes' lists.
  auto findNtdll = [](const CModuleList& list) -> CModuleInfo* {
    for (CModuleInfo* m : list)
      if (Lower(W(m->m_strBaseName)) == L"ntdll.dll") return m;
    return nullptr;
  };
  CModuleInfo* mine = findNtdll(self->GetModules());
  CModuleInfo* theirs = findNtdll(child->GetModules());
  ASSERT_NE(mine, nullptr);
  // Compares the pointers, not the contents: both lists must refer to the same object.
  EXPECT_EQ(mine, theirs);
  int ntdlls = 0;
  std::set<DWORD> handles;
  for (const CModuleInfo* module : doc.m_lstModules) {
    EXPECT_TRUE(handles.insert(module->m_hModule).second) << "a load address twice in the document";
    if (Lower(W(module->m_strBaseName)) == L"ntdll.dll") ++ntdlls;
  }
  EXPECT_EQ(ntdlls, 1);

  ASSERT_TRUE(SetPriorityClass(notepad.pi.hProcess, HIGH_PRIORITY_CLASS));
  // Gathers again on the same object, after its priority was changed from outside; the text must
  // follow, and the findings must not pile up.
  ASSERT_TRUE(child->GatherProcessDetails());
  EXPECT_EQ(W(child->GetPriorityText()), Text(IDS_PRIORITY_HIGH));
  EXPECT_EQ(child->GetFindings().size(), 1u) << "the second gathering adds no second finding";
}

TEST(LiveDetails, ExactCommandLineOfAChild) {
  // The quotes, the blank inside the file name and the two blanks before -x would show any
  // trimming or re-quoting. The waiter leaves its command line alone, so the whole text can be
  // compared, unlike with notepad.
  const std::wstring command = L"\"" + DetailsImage(L"waiter.exe") + L"\" \"C:\\some file.txt\"  -x";
  Child waiter(command);
  ASSERT_TRUE(waiter.Started());
  ASSERT_TRUE(waiter.WaitUntilLoaded());
  CTarvikDoc doc;
  CProcessInfo* child = new CProcessInfo(waiter.Id(), &doc);
  doc.AddRootProcess(child);
  ASSERT_TRUE(child->GatherProcessDetails());
  EXPECT_EQ(W(child->m_strCommandLine), command);
  EXPECT_EQ(Lower(W(child->m_strImagePath)), Lower(DetailsImage(L"waiter.exe")));
  EXPECT_EQ(W(child->m_strApplicationType), Text(IDS_APPTYPE_CONSOLE));
}

TEST(LiveDetails, IdleSystemAndEndedProcesses) {
  CTarvikDoc doc;
  CProcessInfo idle(0, &doc);
  idle.m_strImagePath = L"kept";
  // Id 0 succeeds without opening anything: it gets its fixed name, while the handle stays null
  // and the path set before is left as it was.
  EXPECT_TRUE(idle.GatherProcessDetails());
  EXPECT_EQ(W(idle.m_strImageName), Text(IDS_PROCESS_IDLE));
  EXPECT_EQ(idle.m_hProcess, nullptr);
  EXPECT_EQ(W(idle.m_strImagePath), L"kept");

  CProcessInfo system(4, &doc);
  // Id 4 fails here but still gets its fixed name, so a false result does not mean that nothing
  // was filled in.
  EXPECT_FALSE(system.GatherProcessDetails());
  EXPECT_EQ(W(system.m_strImageName), Text(IDS_PROCESS_SYSTEM));

  DWORD ended = 0;
  {
    Child quick(L"\"" + DetailsImage(L"waiter.exe") + L"\"");
    ASSERT_TRUE(quick.Started());
    TerminateProcess(quick.pi.hProcess, 3);
    WaitForSingleObject(quick.pi.hProcess, 30000);
    // The id is taken while the child's handle is still open; the end of this scope then closes
    // it.
    ended = quick.Id();
  }
  // Once the last handle is closed the system lets the ended process go.
  for (int i = 0; i < 200; ++i) {
    // An ended process can still be opened while some handle to it remains, so this tries for
    // about ten seconds until opening fails. Otherwise the gathering below might still find it.
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ended);
    if (!h) break;
    CloseHandle(h);
    Sleep(50);
  }
  CProcessInfo gone(ended, &doc);
  EXPECT_FALSE(gone.GatherProcessDetails());
  EXPECT_EQ(W(gone.m_strImageName), L"");
  EXPECT_EQ(gone.m_hProcess, nullptr);
}

TEST(LiveDetails, RefreshesLeaveAProjectsProcessAsLoaded) {
  // The null document shows that these refreshes work for a process that belongs to none.
  CProcessInfo loaded(1234, nullptr);  // as the project reader makes it: no handle
  loaded.SetStartTime(COleDateTime(45000.25));
  IO_COUNTERS io = {1, 2, 3, 4, 5, 6};
  loaded.SetIoCounters(io);
  loaded.SetKernelTime(77);
  // Without a handle there is nothing to ask the system about, so both updates must leave the
  // loaded values as they are instead of clearing them.
  loaded.UpdateTimes();
  loaded.UpdateIoCounters();
  EXPECT_EQ(loaded.GetStartTime().m_dt, 45000.25);
  EXPECT_EQ(loaded.GetStartTime().GetStatus(), COleDateTime::valid);
  EXPECT_EQ(loaded.GetKernelTime(), 77u);
  // WriteTransferCount is the fifth member of IO_COUNTERS, hence the 5 from the initializer.
  EXPECT_EQ(loaded.GetIoCounters().WriteTransferCount, 5u);
}

TEST(LiveDetails, PriorityTexts) {
  // The last two rows cover values outside the known classes. 0x21 is the normal class with one
  // more bit set and still counts as unknown, so the whole value must match, not single bits.
  const struct {
    DWORD priorityClass;
    UINT text;
  } cases[] = {
      {0x20, IDS_PRIORITY_NORMAL},       {0x40, IDS_PRIORITY_IDLE},         {0x80, IDS_PRIORITY_HIGH},
      {0x100, IDS_PRIORITY_REALTIME},    {0x4000, IDS_PRIORITY_BELOW_NORMAL}, {0x8000, IDS_PRIORITY_ABOVE_NORMAL},
      {0, IDS_PRIORITY_UNKNOWN},         {0x21, IDS_PRIORITY_UNKNOWN},
  };
  CProcessInfo process(1, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priorityClass);
    process.m_dwPriorityClass = c.priorityClass;
    EXPECT_EQ(W(process.GetPriorityText()), Text(c.text));
  }
  EXPECT_EQ(Text(IDS_PRIORITY_UNKNOWN), L"Unknow");
}

// --- Signatures of the image --------------------------------------------------------------------

std::wstring DetailsImage(const wchar_t* name) {
  const char* narrow = DETAILS_IMAGES_DIR;
  std::wstring dir(narrow, narrow + strlen(narrow));
  // The directory may come with forward slashes, while the system reports image paths with
  // backslashes; without this the path comparisons would fail.
  std::replace(dir.begin(), dir.end(), L'/', L'\\');
  return dir + L"\\" + name;
}

struct SignatureCase {
  const wchar_t* image;
  // An empty list means that the signature is good and nothing may be reported.
  std::vector<UINT> findings;  // texts of the findings, id 1 severity 1 each
  const wchar_t* serial;
  bool stamped;
};

// Runs each image as a child and checks what gathering says about its signature. The expired
// images share one serial number, so only their time stamp decides whether a finding appears.
TEST(SignatureDetails, FindingsAndSignerOfTheImage) {
  const SignatureCase cases[] = {
      {L"waiter.exe", {IDS_FILE_NOT_SIGNED}, L"", false},
      {L"signed.exe", {}, L"5a17c0de01", false},
      {L"timestamped.exe", {}, L"5a17c0de01", true},
      {L"expired.exe", {IDS_SIGNATURE_EXPIRED}, L"5a17c0de02", false},
      // Stamped in 2020, inside the certificate's validity: the signature stays good.
      {L"expired-stamped.exe", {}, L"5a17c0de02", true},
      // Stamped in 2022, after the validity ended.
      {L"expired-stamped-late.exe", {IDS_SIGNATURE_EXPIRED}, L"5a17c0de02", true},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.image)));
    Child child(L"\"" + DetailsImage(c.image) + L"\"");
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitUntilLoaded());
    CTarvikDoc doc;
    CProcessInfo* process = new CProcessInfo(child.Id(), &doc);
    doc.AddRootProcess(process);
    // The second round must give the same findings as the first, neither doubled nor lost.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(process->GatherProcessDetails());
      const auto findings = process->GetFindings();
      ASSERT_EQ(findings.size(), c.findings.size());
      for (size_t i = 0; i < findings.size(); ++i) {
        EXPECT_EQ(findings[i].m_dwId, 1u);
        EXPECT_EQ(findings[i].m_dwSeverity, 1u);
        EXPECT_EQ(W(findings[i].m_strText), Text(c.findings[i]));
      }
    }
    EXPECT_EQ(W(process->m_strSignerSerialNumber), c.serial);
    // Only signed images have a serial number in the table, and those must name a signer as well.
    if (*c.serial) {
      EXPECT_FALSE(process->m_strSignerSubject.IsEmpty());
    }
    const std::wstring when = W(process->FormatDateTime());
    if (!c.stamped) {
      EXPECT_EQ(when, L"");
      continue;
    }
    // "MM/DD/YYYY hh:mm" and a line break, from the signing time in local time.
    const SYSTEMTIME& t = process->m_stSigningTime;
    wchar_t expected[64];
    swprintf(expected, 64, L"%02d/%02d/%04d %02d:%02d\n", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute);
    EXPECT_EQ(when, expected);
    // Ten characters of date, a blank, five of time and the line break make 17.
    EXPECT_EQ(when.size(), 17u);
    EXPECT_GE(t.wYear, 2019);
  }
}

// Checks the rule by itself with fixed dates, so the result does not depend on the day the test
// runs. A time stamp counts if it lies before the certificate's end; without one, the present time
// is compared with that end.
TEST(SignatureDetails, ExpiryRule) {
  auto file = [](int year, int month, int day) {
    SYSTEMTIME st = {};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    FILETIME ft = {};
    SystemTimeToFileTime(&st, &ft);
    return ft;
  };
  auto local = [](int year, int month, int day) {
    SYSTEMTIME st = {};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    return st;
  };
  // A signing time of all zeros means no time stamp, just as a zero file time below means that no
  // end is known.
  const SYSTEMTIME none = {};
  const FILETIME end = file(2021, 1, 1), now = file(2027, 1, 2), unknown = {};
  EXPECT_TRUE(IsSignatureExpired(none, end, now)) << "ended, no time stamp";
  EXPECT_FALSE(IsSignatureExpired(local(2020, 6, 1), end, now)) << "stamped inside the validity";
  EXPECT_TRUE(IsSignatureExpired(local(2022, 6, 1), end, now)) << "stamped after the end";
  EXPECT_FALSE(IsSignatureExpired(none, file(2126, 1, 1), now)) << "still valid";
  EXPECT_FALSE(IsSignatureExpired(none, unknown, now)) << "no end known";
}

// --- Through the seam -----------------------------------------------------------------------------

// A process made up in memory: its basic information, environment block, process parameters
// and command line at fixed addresses, and a module list that can fail.
class FakeSystem : public CProcessSystem {
 public:
  // These addresses are only keys: ReadMemory compares them with the address asked for and hands
  // out the matching block.
  static constexpr DWORD kPeb = 0x10000, kParams = 0x20000, kText = 0x30000;

  FakeSystem() {
    // The blocks are chained as in a 32-bit process: the basic information points to the
    // environment block, that to the parameters, and those to the command line. Pointers are
    // therefore four bytes wide, and the offsets must agree with what the reading code expects.
    basic.assign(24, 0);
    Put(basic, 4, kPeb);
    Put(basic, 20, 77);  // parent
    peb.assign(472, 0);
    Put(peb, 16, kParams);
    Put(peb, 468, 5);  // session
    // This byte is what the process later shows as m_dwBeingDebugged.
    peb[2] = 1;
    params.assign(72, 0);
    SetCommandLine(std::wstring(L"fake.exe /x"));
  }
  static void Put(std::vector<BYTE>& bytes, size_t at, DWORD value) { memcpy(bytes.data() + at, &value, 4); }
  // Sets the text together with the length the parameters claim for it. A negative lengthBytes
  // takes the real size; any other value may differ from it, to imitate a length that does not fit
  // the text.
  void SetCommandLine(const std::wstring& text, int lengthBytes = -1) {
    commandLine.assign(reinterpret_cast<const BYTE*>(text.data()),
                       reinterpret_cast<const BYTE*>(text.data() + text.size()));
    // The length field has 16 bits, so the largest even value is 65534 bytes, or 32767 characters.
    const WORD length = lengthBytes < 0 ? WORD(commandLine.size()) : WORD(lengthBytes);
    memcpy(params.data() + 64, &length, 2);
    Put(params, 68, kText);
    // ReadMemory refuses to read past the end of a block, so a claimed length beyond the text
    // needs filler behind it.
    if (commandLine.size() < length) commandLine.resize(length, 0xCC);  // what lies beyond
  }

  HANDLE OpenProcess(DWORD dwAccess, DWORD) override {
    // Recorded before the refusal check, so refused attempts are listed too.
    accesses.push_back(dwAccess);
    if (std::find(refused.begin(), refused.end(), dwAccess) != refused.end()) return nullptr;
    // Hands out a real handle, to this test's own process, whatever id was asked for. The leading
    // colons reach the Windows function; without them the method would call itself.
    return ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  }
  BOOL EnumModules(HANDLE, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded) override {
    ++enumCalls;
    // Counts down with each call: with 2, the first two calls fail and the third answers.
    if (enumFailures-- > 0) return FALSE;
    // Fills no more than the caller's array holds, but reports the size of the full list, as
    // EnumProcessModules does.
    const DWORD n = std::min<DWORD>(static_cast<DWORD>(modules.size()), cb / sizeof(HMODULE));
    for (DWORD i = 0; i < n; ++i) phModules[i] = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(modules[i]));
    *pcbNeeded = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    return TRUE;
  }
  DWORD ModuleBaseName(HANDLE, HMODULE, LPWSTR pszName, DWORD nSize) override {
    // Ignores the module handle, so the main image and the other module share one name; the same
    // goes for the path below. The copy is cut to the buffer and always ends in a zero.
    lstrcpynW(pszName, baseName.c_str(), static_cast<int>(nSize));
    return static_cast<DWORD>(wcslen(pszName));
  }
  DWORD ModuleFileName(HANDLE, HMODULE, LPWSTR pszPath, DWORD nSize) override {
    lstrcpynW(pszPath, fileName.c_str(), static_cast<int>(nSize));
    return static_cast<DWORD>(wcslen(pszPath));
  }
  BOOL ModuleInformation(HANDLE, HMODULE hModule, MODULEINFO* pInfo, DWORD) override {
    *pInfo = {};
    pInfo->lpBaseOfDll = hModule;
    pInfo->SizeOfImage = 0x1000;
    return TRUE;
  }
  BOOL QueryInformationProcess(HANDLE, ULONG, void* pInfo, ULONG cb, ULONG* pcbReturned, LONG* pStatus) override {
    memcpy(pInfo, basic.data(), std::min<size_t>(cb, basic.size()));
    *pcbReturned = static_cast<ULONG>(basic.size());
    *pStatus = 0;
    return TRUE;
  }
  BOOL ReadMemory(HANDLE, const void* pAddress, void* pBuffer, SIZE_T cb, SIZE_T* pcbRead) override {
    const UINT_PTR at = reinterpret_cast<UINT_PTR>(pAddress);
    const std::vector<BYTE>* block = at == kPeb ? &peb : at == kParams ? &params : at == kText ? &commandLine : nullptr;
    // Sizes are noted for failing reads as well, so the last entry is the latest attempt.
    reads.push_back(cb);
    // Reads work from the start of a block and in full, or not at all; there are no partial reads.
    if (!block || cb > block->size()) return FALSE;
    memcpy(pBuffer, block->data(), cb);
    *pcbRead = cb;
    return TRUE;
  }
  // Notes the pause without sleeping, which keeps the retry tests fast and lets them count the
  // pauses.
  void Pause(DWORD ms) override { pauses.push_back(ms); }

  std::vector<BYTE> basic, peb, params, commandLine;
  // The first entry serves as the main image, which stays out of the module lists; the second is
  // the one that appears in them.
  std::vector<DWORD> modules = {0x400000, 0x7b000000};
  std::wstring baseName = L"fake.exe";
  std::wstring fileName = L"C:\\fake\\fake.exe";
  int enumFailures = 0;
  int enumCalls = 0;
  std::vector<DWORD> pauses;
  std::vector<SIZE_T> reads;
  std::vector<DWORD> accesses, refused;
};

// Puts the fake in place for one test.
struct SeamScope {
  // Must be declared after the fake: locals are destroyed in reverse order, so the seam is reset
  // while the fake still exists.
  explicit SeamScope(CProcessSystem* p) { SetProcessSystem(p); }
  ~SeamScope() { SetProcessSystem(nullptr); }
};

struct CommandLineCase {
  const char* name;
  std::wstring text;
  int lengthBytes;  // -1: the text's own length
  bool zeroPeb;
  BOOL result;
  std::wstring expected;  // the command line afterwards ("kept" when unchanged)
};

TEST(SeamDetails, CommandLineFromTheEnvironmentBlock) {
  const std::wstring twenty(20000, L'a');
  // The zero is appended by itself because a literal containing it would end there when made into
  // a wstring.
  std::wstring withZero = L"first";
  withZero += L'\0';
  withZero += L"second";
  // The longest text kept is 16,382 characters, though the read itself covers the full length:
  // 20,000 characters are read as 40,000 bytes and cut afterwards. With length 5, four bytes are
  // read, which leaves "ab".
  const CommandLineCase cases[] = {
      {"plain", L"fake.exe /x", -1, false, TRUE, L"fake.exe /x"},
      {"no environment block", L"fake.exe", -1, true, FALSE, L"kept"},
      {"length 0 keeps the text", L"", 0, false, FALSE, L"kept"},
      {"cut at an embedded zero", withZero, -1, false, TRUE, L"first"},
      {"cut after 16,382 characters", twenty, -1, false, TRUE, std::wstring(16382, L'a')},
      {"odd length rounded down", L"abc", 5, false, TRUE, L"ab"},
      {"largest length", std::wstring(32767, L'b'), 65534, false, TRUE, std::wstring(16382, L'b')},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    fake.SetCommandLine(c.text, c.lengthBytes);
    // Clears the environment block's address, so the reading has nowhere to start and must fail.
    if (c.zeroPeb) FakeSystem::Put(fake.basic, 4, 0);
    SeamScope seam(&fake);
    CProcessInfo process(1234, nullptr);
    // A marker, to tell a command line left alone from one that was overwritten with nothing.
    process.m_strCommandLine = L"kept";
    EXPECT_EQ(process.ReadCommandLine(), c.result);
    EXPECT_EQ(W(process.m_strCommandLine), c.expected);
    if (!c.zeroPeb) {
      EXPECT_EQ(process.m_dwParentProcessId, 77u);
      EXPECT_EQ(process.m_dwSessionId, 5u);
      EXPECT_EQ(process.m_dwBeingDebugged, 1u);
      // Only what the length asked for was read of the text.
      if (c.result) {
        const size_t asked = c.lengthBytes < 0 ? c.text.size() * 2 : static_cast<size_t>(c.lengthBytes);
        // The text is the last thing read, so the last entry holds its size. Clearing the lowest
        // bit rounds an odd length down, 5 to 4.
        EXPECT_EQ(fake.reads.back(), static_cast<SIZE_T>(asked & ~size_t(1)));
      }
    }
  }
}

TEST(SeamDetails, EnumerationRetriesWithPausesThenGivesUp) {
  // The failures are set to 5 for the low ids too, so their single call shows that they stop early
  // and not that they succeeded.
  const struct {
    DWORD pid;
    int failures;
    int calls;
    size_t pauses;
    bool modules;
  } cases[] = {
      {1234, 5, 5, 5, false},  // five tries, a pause after each
      {1234, 2, 3, 2, true},   // the third try answers
      {4, 5, 1, 0, false},     // the system process: one try
      {3, 5, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pid " << c.pid << " failures " << c.failures);
    FakeSystem fake;
    fake.enumFailures = c.failures;
    SeamScope seam(&fake);
    CTarvikDoc doc;
    CProcessInfo process(c.pid, &doc);
    // Name and path are set beforehand, to show that a failed enumeration leaves them alone.
    process.m_strImageName = L"name";
    process.m_strImagePath = L"C:\\path\\name.exe";
    // True even when enumeration gives up: a missing module list is not counted as a failure.
    EXPECT_TRUE(process.GetImageNameAndPath());
    EXPECT_EQ(fake.enumCalls, c.calls);
    EXPECT_EQ(fake.pauses.size(), c.pauses);
    for (DWORD ms : fake.pauses) EXPECT_EQ(ms, 100u);
    EXPECT_EQ(process.GetModules().empty(), !c.modules);
    if (!c.modules) {
      EXPECT_EQ(W(process.m_strImageName), L"name");
      EXPECT_EQ(W(process.m_strImagePath), L"C:\\path\\name.exe");
      EXPECT_TRUE(doc.m_lstModules.empty());
    } else {
      EXPECT_EQ(W(process.m_strImagePath), L"C:\\fake\\fake.exe");
    }
  }
}

TEST(SeamDetails, OpenWithFewerRightsWhenAllAreRefused) {
  // The smaller set of rights is asked for only after the full set was refused.
  const DWORD kAll = PROCESS_ALL_ACCESS, kFew = 0x450;
  const struct {
    std::vector<DWORD> refused;
    BOOL result;
    std::vector<DWORD> asked;
  } cases[] = {
      {{}, TRUE, {kAll}},
      {{kAll}, TRUE, {kAll, kFew}},
      {{kAll, kFew}, FALSE, {kAll, kFew}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused.size());
    FakeSystem fake;
    fake.refused = c.refused;
    SeamScope seam(&fake);
    CTarvikDoc doc;
    CProcessInfo* process = new CProcessInfo(1234, &doc);
    doc.AddRootProcess(process);
    EXPECT_EQ(process->GatherProcessDetails(), c.result);
    // Compares the whole list, so both the order of the attempts and their number are fixed: no
    // second try after a success, no third after two refusals.
    EXPECT_EQ(fake.accesses, c.asked);
    EXPECT_EQ(process->m_hProcess != nullptr, c.result != FALSE);
    // Opened: the made-up process's details; refused: nothing but its id.
    EXPECT_EQ(W(process->m_strImageName), c.result ? L"fake.exe" : L"");
    EXPECT_EQ(W(process->m_strCommandLine), c.result ? L"fake.exe /x" : L"");
    EXPECT_EQ(process->m_dwParentProcessId, c.result ? 77u : 0u);
  }
}

TEST(SeamDetails, PathWithoutDriveLetterComesFromTheSearchPath) {
  // The expected path comes from the same kind of search on this machine, so it is not tied to one
  // Windows folder.
  const std::wstring notepad = SearchPathOf(L"notepad.exe");
  ASSERT_FALSE(notepad.empty());
  // None of the reported paths has a drive letter, so the base name is searched for instead. When
  // the search finds nothing, the path set before must stay.
  const struct {
    const wchar_t* reported;
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"notepad.exe", L"notepad.exe", notepad},
      {L"\\??\\notepad.exe", L"notepad.exe", notepad},
      {L"no-such-image-7c1.exe", L"no-such-image-7c1.exe", L"kept"},
      {L"", L"notepad.exe", notepad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.reported)));
    FakeSystem fake;
    fake.fileName = c.reported;
    fake.baseName = c.name;
    SeamScope seam(&fake);
    CTarvikDoc doc;
    CProcessInfo process(1234, &doc);
    process.m_strImagePath = L"kept";
    EXPECT_TRUE(process.GetImageNameAndPath());
    EXPECT_EQ(W(process.m_strImageName), c.name);
    EXPECT_EQ(Lower(W(process.m_strImagePath)), Lower(c.expected));
    // The module of the list gets its path the same way, or none.
    ASSERT_EQ(doc.m_lstModules.size(), 1u);
    // The listed module starts without a path, so a search that finds nothing leaves it empty,
    // where the process keeps its earlier one.
    EXPECT_EQ(Lower(W(doc.m_lstModules[0]->m_strPath)), c.expected == L"kept" ? L"" : Lower(c.expected));
  }
}

}  // namespace
