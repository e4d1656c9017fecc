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
#include "appcore.h"
#include "datetime.h"
#include "file.h"
#include "inet.h"
