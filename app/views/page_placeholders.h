// Stand-ins for the pages and panes that other parts of the program build, so that the frame and
// the tab view stand before them. Each block is one class; it goes when its real class lands.
#pragma once

#include "analysis_report_view.h"
#include "appfw_controls.h"
#include "dashboard_view.h"
#include "doc_message_view.h"
#include "event_property_pane.h"
#include "event_views.h"
#include "net_activity_view.h"
#include "process_tree_view.h"
