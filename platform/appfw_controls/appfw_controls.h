// The framework's controls: include this one header (it includes the framework's).
#pragma once

#include "appfw.h"
#include "controls.h"
#include "listctrl.h"
#include "checklistbox.h"
#include "propertygrid.h"
#include "taskspane.h"
#include "editbrowse.h"
#include "linkctrl.h"
