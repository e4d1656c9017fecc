// Proves that the real Wine components the project relies on work in the private prefix.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstring>

namespace {

// Declare it before any COM pointer in a test: locals are destroyed in reverse order, so the
// pointers are released before COM is shut down.
struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
};

// The directory from GetTempPathW already ends in a backslash, so the name is appended directly.
std::wstring TempPath(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + name;
}

TEST(WineHarness, CompoundFileStreamRoundTrip) {
  ComScope com;
  std::wstring path = TempPath(L"tarvik_harness.stg");
  IStorage* stg = nullptr;
  // STGM_CREATE replaces a file left behind by an interrupted run.
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
  IStream* stm = nullptr;
  ASSERT_EQ(stg->CreateStream(L"Data", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stm), S_OK);
  const char payload[] = "tarvik stream payload";
  ULONG written = 0;
  // The size includes the terminating zero, 22 bytes in all, which lets the text be compared as a
  // string after reading.
  ASSERT_EQ(stm->Write(payload, sizeof payload, &written), S_OK);
  EXPECT_EQ(written, sizeof payload);
  // Both objects were opened for exclusive use, so they must be released before the same file can
  // be opened again.
  stm->Release();
  stg->Release();

  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
  ASSERT_EQ(stg->OpenStream(L"Data", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stm), S_OK);
  char back[64] = {};
  ULONG read = 0;
  // Asking for 64 bytes when 22 are stored must still succeed; the count tells how much arrived.
  ASSERT_EQ(stm->Read(back, sizeof back, &read), S_OK);
  EXPECT_EQ(read, sizeof payload);
  EXPECT_STREQ(back, payload);
  stm->Release();
  stg->Release();
  DeleteFileW(path.c_str());
}

TEST(WineHarness, RegistryValueUnderCurrentUser) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\TarvikHarness", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD value = 0x12345678;
  ASSERT_EQ(RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  // The size goes in as the room available and comes back as the bytes stored.
  DWORD back = 0, size = sizeof back, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"Number", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(back, value);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TarvikHarness"), ERROR_SUCCESS);
}

TEST(WineHarness, AnsiCodePageIsPinned) {
  EXPECT_EQ(GetACP(), 1252u);
}

// BeginPaint validates the window's update region; without it WM_PAINT would keep being generated.
// Other messages get the default handling.
LRESULT CALLBACK PaintProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(RGB(200, 30, 60));
    RECT rc = {0, 0, 50, 50};
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    // Set only after EndPaint, so once the test sees 1 the drawing is complete.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(WineHarness, WindowOnTheDisplayPaints) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = PaintProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TarvikHarnessWindow";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"harness", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150,
                              nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  UpdateWindow(hwnd);
  MSG msg;
  // UpdateWindow normally delivers the paint at once. If it comes later, this loop pumps messages
  // for up to 100 rounds of 10 ms, about a second, and then gives up.
  for (int i = 0; i < 100 && GetWindowLongPtrW(hwnd, GWLP_USERDATA) == 0; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 1);

  // What was painted is read back from the window's own device context.
  HDC dc = GetDC(hwnd);
  // Point (10, 10) lies inside the 50 by 50 square; the class background would give white.
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(200, 30, 60));
  ReleaseDC(hwnd, dc);
  DestroyWindow(hwnd);
  // The class can be unregistered only once its window is destroyed.
  UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

}  // namespace
