// What a test sees of the gallery. When TARVIK_GALLERY_LOG names a file, the gallery appends a
// line to it for each thing that happens ("route doc 32802", "tab activate 2", "msgbox 0x30 1
// text"), and the framework's message-box and modal-dialog seam is answered from queues that
// the test fills through WM_COPYDATA questions, so that nothing waits for a person. Without
// the variable the gallery is an ordinary program and these calls do nothing.
#pragma once

#include <string>

#include "appfw.h"

namespace gallery {

bool IsProbed();
// One line of the log (printf-style, the C run-time's conventions).
void Log(const wchar_t* fmt, ...);
// Sets the framework's seam hooks; only while probed.
void InstallSeam();
// Questions the seam itself answers: "answer <button id>" queues the answer of the next
// message box, "file <path>" the path the next file dialog returns. FALSE for other questions.
BOOL AnswerSeamQuestion(const std::wstring& question);
// A picture of the whole window as it shows, written as PNG.
bool SaveWindowPng(HWND hWnd, const std::wstring& path, SIZE* pSize);

}  // namespace gallery
