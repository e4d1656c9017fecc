// FsWatchMdl.dll: the in-process server of the file-system monitor module.
#include "com_module.h"
#include "file_monitor_object.h"

namespace {

const CComClassEntry kClasses[] = {
    COM_CLASS_ENTRY(CFileMonitorObject, CLSID_FileMonitorObject, L"CFileMonitorObject Object",
                    L"Kordo.FileMonitorObject.1", L"Kordo.FileMonitorObject"),
};

// The application id is the library id.
const CComServerInfo kServer = {kClasses, 1, &LIBID_QznModuleLib, &LIBID_QznModuleLib, L"FsWatchMdl", L"FsWatchMdl.DLL"};

}  // namespace

TARVIK_COM_SERVER_EXPORTS(kServer)
