// What the program shows about an executable file: the standard strings of its version
// resource, its size, times and attributes.
#pragma once

#include <objidl.h>

#include "appfw.h"

class CFileVersionInfo : public CObject {
  DECLARE_SERIAL(CFileVersionInfo)

 public:
  CFileVersionInfo();

  // Fills the object from the file. Whatever the file lacks stays as it was.
  void LoadVersionInfo(LPCWSTR path);

  BOOL WriteToStream(IStream* stream) const;
  // A record of another version is left unread after its version field.
  void ReadFromStream(IStream* stream);

  CString GetProductVersion() const { return m_strProductVersion; }
  CString GetFileVersion() const { return m_strFileVersion; }
  CString GetFileDescription() const { return m_strFileDescription; }
  CString GetCompanyName() const { return m_strCompanyName; }
  CString GetProductName() const { return m_strProductName; }
  CString GetComments() const { return m_strComments; }
  CString GetInternalName() const { return m_strInternalName; }
  CString GetLegalCopyright() const { return m_strLegalCopyright; }
  CString GetLegalTrademarks() const { return m_strLegalTrademarks; }
  CString GetPrivateBuild() const { return m_strPrivateBuild; }
  CString GetOriginalFilename() const { return m_strOriginalFilename; }
  CString GetSpecialBuild() const { return m_strSpecialBuild; }

  // The version strings' query key for one member, such as "\StringFileInfo\040904B0\FileVersion".
  static CString StringQueryKey(WORD wLanguage, WORD wCodePage, LPCWSTR name);

  ULONGLONG m_nSize = 0;
  ULONGLONG m_nCreationTime = 0;      // seconds since 1970-01-01 (UTC)
  ULONGLONG m_nModificationTime = 0;  // same form
  ULONGLONG m_nLastAccessTime = 0;    // same form
  BYTE m_bAttribute = 0;              // low byte of the file attributes
  WORD m_wLanguage = 0;               // of the first translation
  WORD m_wCodePage = 0;

 private:
  CString* StringMembers(int index);

  CString m_strProductVersion;
  CString m_strFileVersion;
  CString m_strFileDescription;
  CString m_strCompanyName;
  CString m_strProductName;
  CString m_strComments;
  CString m_strInternalName;
  CString m_strLegalCopyright;
  CString m_strLegalTrademarks;
  CString m_strPrivateBuild;
  CString m_strOriginalFilename;
  CString m_strSpecialBuild;
};
