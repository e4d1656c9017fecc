/*
 * Gives the tasks pane tests their icon strip's resource number.
 */
#pragma once
#define IDB_TASK_ICONS 300
