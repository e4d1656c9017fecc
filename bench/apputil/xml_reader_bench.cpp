// Parses the same documents with CXmlDocument and with the system's XML parser (MSXML 3) and
// prints both times and their ratio. Run: tools/wine-run build/bench/apputil/apputil_xml_bench.exe
#include <windows.h>
#include <msxml2.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "crt_format.h"
#include "xml_document.h"
#include "../bench_clock.h"

namespace {

// {F5078F32-C551-11D3-89B9-0000F81FE221} and {2933BF81-7B36-11D2-B20E-00C04F983E60}
const CLSID kDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
// Both identifiers are spelled out here and handed to CoCreateInstance in main.
const IID kIXMLDOMDocument = {0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// A web service reply of about 2 KB.
std::wstring Reply() {
  // The text is built in memory as UTF-16; the 18 items bring it to about 2 KB.
  std::wstring text = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Reply>\r\n";
  for (int i = 0; i < 18; ++i)
    text += L"  <Item id=\"" + std::to_wstring(i) + L"\" kind=\"note\">Some text &amp; more text</Item>\r\n";
  text += L"  <ResultDescription><Result value=\"0\"/></ResultDescription>\r\n</Reply>\r\n";
  return text;
}

// About 1 MB of text: nested records with attributes, comments and text.
std::wstring Large() {
  std::wstring text = L"<?xml version=\"1.0\"?>\r\n<!-- generated -->\r\n<Data>\r\n";
  // The limit is in characters: with a 2-byte wchar_t the loop stops at 524,288 of them, which is
  // 1 MB. The record that crosses the limit is kept whole, so the text ends slightly above it.
  for (int i = 0; text.size() < 1024 * 1024 / sizeof(wchar_t); ++i) {
    text += L" <Record n=\"" + std::to_wstring(i) + L"\" name='entry'><Path>C:\\Windows\\System32\\file" +
            std::to_wstring(i) + L".dll</Path><Flags a=\"1\" b=\"2\"/></Record>\r\n";
  }
  text += L"</Data>\r\n";
  return text;
}

// Microseconds per parse of the text with our reader.
double TimeOwn(const std::wstring& text, int rounds) {
  const double start = Now();
  for (int i = 0; i < rounds; ++i) {
    // Constructing the object does the parse, and it is destroyed at the end of the same round, so
    // the figure includes freeing the document.
    CXmlDocument doc(text.c_str());
    // A failed parse gives -1, which Report takes as a sign to leave out the ratio.
    if (!doc.GetErrorText().IsEmpty()) return -1;
  }
  return (Now() - start) * 1e6 / rounds;
}

// Microseconds per loadXML call, or -1 if a round fails. One document object serves all the
// rounds, and the BSTR that loadXML needs is made before the clock starts, so neither creating the
// object nor copying the text is timed.
double TimeSystem(IXMLDOMDocument* doc, const std::wstring& text, int rounds) {
  BSTR bstr = SysAllocStringLen(text.data(), UINT(text.size()));
  const double start = Now();
  bool ok = true;
  for (int i = 0; i < rounds && ok; ++i) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // loadXML can return S_FALSE for text it cannot parse, and SUCCEEDED accepts that, so the flag
    // has to be tested as well.
    ok = SUCCEEDED(doc->loadXML(bstr, &loaded)) && loaded == VARIANT_TRUE;
  }
  const double elapsed = Now() - start;
  SysFreeString(bstr);
  return ok ? elapsed * 1e6 / rounds : -1;
}

// Sizes come in as UTF-16 units and are printed as bytes: 1,000 units show as 2000.
void Report(const char* name, size_t units, double own, double system) {
  std::string line = CrtFormatStringA("%-14s %8u bytes   own %10.1f us   system %10.1f us", name, unsigned(units * 2), own,
                                      system);
  if (own > 0 && system > 0) line += CrtFormatStringA("   system/own %.2f", system / own);
  fputs((line + "\n").c_str(), stdout);
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IXMLDOMDocument* doc = nullptr;
  if (FAILED(CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument,
                              reinterpret_cast<void**>(&doc)))) {
    fputs("system XML parser not available\n", stdout);
    return 1;
  }
  // With async off, a load is finished when the call returns, so the clock covers the whole parse.
  doc->put_async(VARIANT_FALSE);
  const std::wstring reply = Reply(), large = Large();
  // The short text gets 2000 rounds and the long one 20, so that both run long enough to time.
  Report("2 KB reply", reply.size(), TimeOwn(reply, 2000), TimeSystem(doc, reply, 2000));
  Report("1 MB document", large.size(), TimeOwn(large, 20), TimeSystem(doc, large, 20));
  // The interface must be released while COM is still initialised on this thread.
  doc->Release();
  CoUninitialize();
  return 0;
}
