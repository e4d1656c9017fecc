// The program's one application object; the framework's entry point runs it.
#include "tarvik_app.h"

CTarvikApp theApp;
