// ProcRegWatch.dll: the in-process server of the process and registry monitor module.
#include "com_module.h"
#include "process_monitor_object.h"

namespace {

const CComClassEntry kClasses[] = {
    COM_CLASS_ENTRY(CProcessRegMonitorObject, CLSID_ProcessRegMonitorObject, L"CProcessRegMonitorObject Object",
                    L"Kordo.ProcessRegMonitorObject.1", L"Kordo.ProcessRegMonitorObject"),
};

// The application id is the library id.
const CComServerInfo kServer = {kClasses, 1, &LIBID_QznModuleLib, &LIBID_QznModuleLib, L"ProcRegWatch",
                                L"ProcRegWatch.DLL"};

}  // namespace

TARVIK_COM_SERVER_EXPORTS(kServer)
