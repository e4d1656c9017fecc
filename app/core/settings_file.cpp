#include "settings_file.h"

#include "qzn_engine.h"

const wchar_t kApplicationSettingsStream[] = L"ApplicationSettings";

namespace {

constexpr DWORD kExclusiveRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kExclusiveCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

}  // namespace

BOOL LoadSettingsFile(LPCWSTR lpszPath, CProjectSettings& settings, IQznGraphManager* pGraphManager) {
  if (!lpszPath || !*lpszPath) return FALSE;
  IStorage* storage = nullptr;
  if (FAILED(StgOpenStorage(lpszPath, nullptr, kExclusiveRead, nullptr, 0, &storage)) || !storage) return FALSE;
  IStream* stream = nullptr;
  if (SUCCEEDED(storage->OpenStream(kApplicationSettingsStream, nullptr, kExclusiveRead, 0, &stream)) && stream) {
    settings.Load(stream);
    stream->Release();
  }
  // The engine reads its own streams even when ours is missing; its answer changes nothing here.
  if (pGraphManager) pGraphManager->LoadSettings(storage);
  storage->Release();
  return TRUE;
}

BOOL SaveSettingsFile(LPCWSTR lpszPath, const CProjectSettings& settings, IQznGraphManager* pGraphManager) {
  if (!lpszPath || !*lpszPath) return FALSE;
  const CString newPath = CString(lpszPath) + L".new";
  IStorage* storage = nullptr;
  // Fails without a data folder (the program never makes it) or when ".new" cannot be made.
  if (FAILED(StgCreateDocfile(newPath, kExclusiveCreate, 0, &storage)) || !storage) return FALSE;
  // A new file without our complete stream would lose the settings the old one holds.
  BOOL complete = FALSE;
  IStream* stream = nullptr;
  if (SUCCEEDED(storage->CreateStream(kApplicationSettingsStream, kExclusiveCreate, 0, 0, &stream)) && stream) {
    complete = settings.Save(stream);
    stream->Release();
  }
  // The engine's answer is not looked at: its streams are its own business.
  if (pGraphManager) pGraphManager->SaveSettings(storage);
  // Direct mode: releasing the storage writes the file out.
  storage->Release();
  if (complete && MoveFileExW(newPath, lpszPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return TRUE;
  DeleteFileW(newPath);
  return FALSE;
}
