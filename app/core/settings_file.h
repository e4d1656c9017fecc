// The settings file: a compound file with the program's stream "ApplicationSettings" and the
// analysis engine's own settings streams beside it. Every failure is silent: the settings keep
// their defaults, or what was read before the failure.
#pragma once

#include <objidl.h>

#include "project_settings.h"

struct IQznGraphManager;

// Stream of the settings record inside the settings file.
extern const wchar_t kApplicationSettingsStream[];

// Reads the program's stream into the settings (when the stream is there) and lets the engine
// read its settings from the same file. FALSE when the file cannot be opened.
BOOL LoadSettingsFile(LPCWSTR lpszPath, CProjectSettings& settings, IQznGraphManager* pGraphManager);

// Writes a complete new file beside the old one ("<path>.new") and only then puts it in the old
// one's place, so a failed save keeps the previous settings of the program and of the engine.
// Nothing is made when the file's folder does not exist. FALSE when the file was not replaced.
BOOL SaveSettingsFile(LPCWSTR lpszPath, const CProjectSettings& settings, IQznGraphManager* pGraphManager);
