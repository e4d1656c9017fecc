/* Defines every id that qzn_modules.h and qzn_engine.h declare (interfaces, classes, library).
 * The platform's headers come first so that their own ids stay declarations. */
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <initguid.h>
#include "qzn_engine.h"
