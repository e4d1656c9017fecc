// The document's project commands: Open, Save and Save As with their file dialogs, and the
// framework's opening of a named file; and the way to the frame they need.
#include "project_file.h"
#include "resource.h"
#include "tarvik_doc.h"

namespace {

constexpr wchar_t kProjectExtension[] = L"vzt";
constexpr wchar_t kFirstSaveName[] = L"TarvikObject";
constexpr wchar_t kOpenName[] = L"*.vzt";
constexpr wchar_t kOpenFilter[] = L"Tarvik files (*.vzt)|*.vzt|All Files (*.*)|*.*||";
constexpr DWORD kSaveFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

// Without a frame of its own kind the main window is asked directly: it is there or not, and
// its Stop command stops a capture; there is no engine to save or load.
CProjectHost g_mainWindowHost;

}  // namespace

IQznGraphManager* CProjectHost::GetGraphManager() {
  CProjectHost* frame = dynamic_cast<CProjectHost*>(AfxGetMainWnd());
  return frame && frame != this ? frame->GetGraphManager() : nullptr;
}

BOOL CProjectHost::HasMainWindow() { return AfxGetMainWnd() != nullptr; }

void CProjectHost::StopCapture() {
  if (CWnd* pMain = AfxGetMainWnd()) pMain->SendMessage(WM_COMMAND, MAKEWPARAM(ID_STOP_CAPTURE_BUTTON, 0), 0);
}

void CProjectHost::RebuildProcessTree() {
  CProjectHost* frame = dynamic_cast<CProjectHost*>(AfxGetMainWnd());
  if (frame && frame != this) frame->RebuildProcessTree();
}

CProjectHost& CTarvikDoc::GetProjectHost() {
  if (m_pProjectHost) return *m_pProjectHost;
  if (CProjectHost* frame = dynamic_cast<CProjectHost*>(AfxGetMainWnd())) return *frame;
  return g_mainWindowHost;
}

void CTarvikDoc::OnFileSave() {
  if (!m_strProjectPath.IsEmpty()) {
    SaveProject(m_strProjectPath);
    return;
  }
  CFileDialog dialog(FALSE, kProjectExtension, kFirstSaveName, kSaveFlags, nullptr, AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) return;
  m_strProjectPath = dialog.GetPathName();
  if (SaveProject(m_strProjectPath)) SetPathName(m_strProjectPath);
}

void CTarvikDoc::OnFileSaveAs() {
  CFileDialog dialog(FALSE, kProjectExtension, m_strSaveAsPath, kSaveFlags, nullptr, AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) return;
  m_strSaveAsPath = dialog.GetPathName();
  SaveProject(m_strSaveAsPath);
}

void CTarvikDoc::OnFileOpen() {
  CFileDialog dialog(TRUE, kProjectExtension, kOpenName, kOpenFlags, kOpenFilter, AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (OpenProject(path)) SetPathName(path);
}

BOOL CTarvikDoc::OnOpenDocument(LPCWSTR lpszPathName) { return OpenProject(lpszPathName); }
