// TarvikDemoHelper.dll: the library a played trace drops and loads. It does nothing; its load
// is what the trace shows.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) int TarvikDemoHelperVersion() { return 1; }
