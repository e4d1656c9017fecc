#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <initguid.h>
#include "com_test_server.h"
