// The main frame as the process tree pane's host. The frame installs it when it is created.
#pragma once

class CMainFrame;

// Makes the frame the default host of the tree pane (null: no host, the pane stays empty).
void InstallFrameTreeHost(CMainFrame* pFrame);
