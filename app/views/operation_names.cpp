#include "operation_names.h"

#include "resource.h"

namespace {

const UINT kOperationNameIds[kOperationNameCount] = {
    IDS_OP_UNKNOWN,           IDS_OP_PROCESS_CREATE,  IDS_OP_PROCESS_START,   IDS_OP_PROCESS_EXIT,
    IDS_OP_THREAD_CREATE,     IDS_OP_THREAD_EXIT,     IDS_OP_LOAD_IMAGE,      IDS_OP_CREATE_KEY,
    IDS_OP_OPEN_KEY,          IDS_OP_DELETE_KEY,      IDS_OP_DELETE_VALUE_KEY, IDS_OP_SET_VALUE_KEY,
    IDS_OP_ENUMERATE_KEY,     IDS_OP_ENUMERATE_VALUE_KEY, IDS_OP_QUERY_KEY,   IDS_OP_QUERY_VALUE_KEY,
    IDS_OP_KEY_HANDLE_CLOSE,  IDS_OP_CREATE_FILE,     IDS_OP_OPEN_FILE,       IDS_OP_CREATE_FOLDER,
    IDS_OP_OPEN_FOLDER,       IDS_OP_CLOSE_FILE,      IDS_OP_CLOSE_FOLDER,    IDS_OP_READ_FILE,
    IDS_OP_WRITE_FILE,        IDS_OP_DELETE,          IDS_OP_DELETE_FOLDER,   IDS_OP_RENAME_FILE,
    IDS_OP_RENAME_FOLDER,
};

const UINT kResultNameIds[kResultNameCount] = {
    IDS_RESULT_SUCCESS,       IDS_RESULT_FAILURE,        IDS_RESULT_BUFFER_OVERFLOW, IDS_RESULT_NO_MORE_ENTRIES,
    IDS_RESULT_NAME_NOT_FOUND, IDS_RESULT_PATH_NOT_FOUND, IDS_RESULT_END_OF_FILE,    IDS_RESULT_REPARSE,
    IDS_RESULT_FILE_CREATED,  IDS_RESULT_FILE_OPENED,    IDS_RESULT_FILE_OVERWRITTEN, IDS_RESULT_FILE_SUPERSEDED,
    IDS_RESULT_FILE_EXISTS,   IDS_RESULT_FILE_NOT_EXIST,
};

CString LoadText(UINT nId) {
  CString text;
  if (nId) text.LoadString(nId);
  return text;
}

}  // namespace

UINT GetOperationNameId(UINT nOperation) {
  return nOperation < kOperationNameCount ? kOperationNameIds[nOperation] : 0;
}

CString GetOperationName(UINT nOperation) { return LoadText(GetOperationNameId(nOperation)); }

UINT GetResultNameId(UINT nResult) { return nResult < kResultNameCount ? kResultNameIds[nResult] : 0; }

CString GetResultName(UINT nResult) { return LoadText(GetResultNameId(nResult)); }
