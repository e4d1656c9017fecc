// The main frame's answers to the activity pages: its monitor interfaces, its event detail
// pane and the application look. The frame installs it when it is created.
#pragma once

class CMainFrame;

// Makes the frame the pages' host (null: no host, the pages stay empty).
void InstallFramePageHost(CMainFrame* pFrame);
