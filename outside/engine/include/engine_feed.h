// The stand-in engine's private feed: what its network parts would have seen on the wire, put in
// by hand, and a switch that makes chosen methods fail. Queried from the graph manager. Not part
// of the engine's contract with the program.
#pragma once

#include <windows.h>
#include <ole2.h>

MIDL_INTERFACE("6b0c3d21-5a44-4e0b-9c1d-2f7e4a9b1301")
IQznEngineFeed : public IUnknown {
  // Addresses in network byte order, as the conversation log keeps them.
  virtual HRESULT STDMETHODCALLTYPE AddConversation(ULONG nPID, ULONG dwLocalAddress,
                                                    ULONG nLocalPort, ULONG dwRemoteAddress,
                                                    ULONG nRemotePort, BSTR bstrProtocol) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddHttpRequest(ULONG nPID, BSTR bstrHost, BSTR bstrUrl,
                                                   BSTR bstrContentType) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddMail(ULONG nPID, BSTR bstrSenderName,
                                            BSTR bstrSenderEmail, BSTR bstrSubject) = 0;
  // Also teaches the DNS analyser the name.
  virtual HRESULT STDMETHODCALLTYPE AddDnsQuery(ULONG nPID, BSTR bstrHostName,
                                                ULONG dwAddress) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHostName(ULONG dwAddress, BSTR bstrName) = 0;
  // From now on the method ("IQznGraphManager.Run", "IQznPacketsProvider.AddAdapter", ...)
  // returns hrResult without doing anything; a success code lifts the failure. E_INVALIDARG for
  // a name that no method answers to.
  virtual HRESULT STDMETHODCALLTYPE FailMethod(BSTR bstrMethod, HRESULT hrResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearFailures() = 0;
  // Marks field nIndex of the log with id nLogId as one of the engine's own (bExcluded) or
  // gives it back to the module; the schema's flags then say so. E_INVALIDARG for a log or
  // index that does not exist.
  virtual HRESULT STDMETHODCALLTYPE ExcludeProperty(LONG nLogId, LONG nIndex, LONG bExcluded) = 0;
  // A record of the detection log (type 11), as the detection analyser writes one (policy 0).
  virtual HRESULT STDMETHODCALLTYPE AddDetection(ULONG nPID, ULONG nSeverity, BSTR bstrSummary,
                                                 BSTR bstrPath) = 0;
  // The graph manager's ClearData, Run and Stop and the packets provider's AddAdapter and
  // RemoveAdapter as they were carried out, one line each ("AddAdapter <name> <flag>"), oldest
  // first; and the emptying of that journal.
  virtual HRESULT STDMETHODCALLTYPE ReadJournal(BSTR* pbstrLines) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearJournal() = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IQznEngineFeed, 0x6b0c3d21, 0x5a44, 0x4e0b, 0x9c, 0x1d, 0x2f, 0x7e, 0x4a, 0x9b, 0x13, 0x01)
#endif
