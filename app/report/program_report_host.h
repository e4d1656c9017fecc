// The running program's host of report creation: the application's settings and program folder,
// the main frame's log and IP modules, the views' pages. The frame installs it while it lives.
#pragma once

class CMainFrame;

// Null takes the host away again (the frame's destruction).
void InstallProgramReportHost(CMainFrame* pFrame);
