// Test mode: what a test driving the program asks of the event pages and the event pane.
//   "list <page> count"           -> "list <page> count <rows>"
//   "list <page> columns"         -> "list <page> column <i> <width> <shown> <title>" per column, then
//                                    "list <page> columns end"
//   "list <page> cell <row> <col>"-> "list <page> cell <row> <col> <image> <text colour> <background> <text>"
//                                    (colours as the list paints them, %06X)
//   "list <page> window"          -> "list <page> window <list hwnd> <header rectangle in list client coordinates>"
//   "list <page> select <row>"    -> selects the row as a click would: "list <page> selected <row>"
//   "detail"                      -> "detail <i> <line>" per line of the event pane, then "detail end"
// <page> is file, registry or process; a page that is not there answers "list <page> none".
#pragma once

#include <string>

class CMFCListCtrlEx;

void AddActivityTestQuestions();
// "<prefix> column <i> <width> <shown> <title>" per column, then "<prefix> columns end".
void LogListColumns(CMFCListCtrlEx& list, const std::wstring& prefix);
