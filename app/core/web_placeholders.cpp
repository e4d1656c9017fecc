#include "tarvik_app.h"

// ---- online settings ----
// Without the online settings file the built-in defaults stay.
void CTarvikApp::LoadOnlineSettings() {}
