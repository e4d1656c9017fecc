// The application framework: include this one header.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "afxcore.h"
#include "afxstr.h"
#include "object.h"
#include "exception.h"
#include "geometry.h"
#include "gdi.h"
#include "wnd.h"
#include "menu.h"
#include "appcore.h"
#include "docview.h"
#include "frame.h"
#include "dialog.h"
#include "tabview.h"
#include "propsheet.h"
#include "looks.h"
#include "visualmanager.h"
#include "ribbon.h"
#include "toolbar.h"
#include "print.h"
#include "preview.h"
#include "datetime.h"
#include "file.h"
#include "inet.h"
#include "bytearray.h"
#include "testmode.h"
#include "tooltip.h"
