// Resource and command ids of the gallery program. The tests share this header: they send the
// same commands and look for the same dialog controls.
#pragma once

#define IDR_MAINFRAME 128
#define IDR_RIBBON 129  // the ribbon's description (gallery.ribbon)
#define IDR_PAGE_POPUP 130  // the commands page's context menu
#define IDB_RIBBON_SMALL 310
#define IDB_RIBBON_LARGE 311

#define IDD_SETTINGS 200
#define IDD_WIZARD_WELCOME 210
#define IDD_WIZARD_NAME 211
#define IDD_WIZARD_DONE 212
#define IDC_INTERVAL 1001
#define IDC_LABEL 1002
#define IDC_WIZARD_NAME 1010

#define IDS_WIZARD_TITLE 300
#define IDS_PAGE_INDICATOR 301

// Commands. Each route command is handled by the targets named after it, so the first of them
// on the route is the one that logs.
#define ID_ROUTE_ALL 32800     // every target, each passing it on
#define ID_ROUTE_VIEW 32801    // page view, document, frame, application
#define ID_ROUTE_DOC 32802     // document, frame, application
#define ID_ROUTE_FRAME 32803   // frame, application
#define ID_ROUTE_APP 32804     // application
#define ID_LOCKED_COMMAND 32805  // frame; its update handler disables it while locked
#define ID_TOGGLE_LOCK 32806
#define ID_SETTINGS 32807
#define ID_WIZARD 32808
#define ID_EDIT_TOUCH 32809    // marks the document modified
#define ID_SHOW_PAGE_FIRST 32810
#define ID_SHOW_PAGE_LAST 32812
#define ID_VIEW_OUTLINE_PANE 32813  // shows and hides the docking pane of the same id
#define ID_VIEW_OUTPUT_PANE 32814
#define ID_LOOK_WINDOWS 32815       // looks: the system's, Office 2007 (blue, black), VS 2008
#define ID_LOOK_OFFICE2007_BLUE 32816
#define ID_LOOK_OFFICE2007_BLACK 32817
#define ID_LOOK_VS2008 32818
#define ID_STATUS_IDLE 32820        // status bar panes
#define ID_STATUS_PAGE 32821

// Child ids of the controls page.
#define IDC_VIRTUAL_LIST 2001
#define IDC_CHECK_LIST 2002
#define IDC_PROPERTY_GRID 2003
#define IDC_TASKS_PANE 2004
#define IDC_TREE 2005
// The docking panes have the ids of their show commands.
#define IDC_OUTLINE_PANE ID_VIEW_OUTLINE_PANE
#define IDC_OUTPUT_PANE ID_VIEW_OUTPUT_PANE

#define IDS_IDLE_MESSAGE 0xE001  // the framework's idle text (AFX_IDS_IDLEMESSAGE)

// The framework's standard command ids, for the resource compiler and the tests, which do not
// include its headers (same values).
#ifndef ID_FILE_NEW
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_MRU_FILE1 0xE110
#define ID_APP_EXIT 0xE141
#endif
