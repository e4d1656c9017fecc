// A hyperlink: an owner-drawn button showing its text underlined in link colours; a click
// opens its address (URL prefix + URL, or the text without a URL) with the shell.
#pragma once

#include "controls.h"

class CMFCLinkCtrl : public CButton {
  DECLARE_DYNAMIC(CMFCLinkCtrl)
 public:
  CMFCLinkCtrl() = default;
  ~CMFCLinkCtrl() override;

  void SetURL(LPCWSTR lpszURL) { m_strURL = lpszURL ? lpszURL : L""; }
  CString GetURL() const { return m_strURL; }
  // Put in front of the URL when it is opened, for example "mailto:".
  void SetURLPrefix(LPCWSTR lpszPrefix) { m_strPrefix = lpszPrefix ? lpszPrefix : L""; }
  CString GetURLPrefix() const { return m_strPrefix; }
  // The address a click opens.
  CString GetAddress() const;
  // Makes the control as large as its text.
  void SizeToContent();

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 protected:
  // Opens the address; TRUE when the shell took it.
  virtual BOOL OpenAddress(LPCWSTR lpszAddress);
  BOOL OnClicked();
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  void PreSubclassWindow() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  DECLARE_MESSAGE_MAP()

 private:
  HFONT UnderlinedFont();
  CString m_strURL;
  CString m_strPrefix;
  BOOL m_bVisited = FALSE;
  HFONT m_hUnderline = nullptr;
  HFONT m_hUnderlineFrom = nullptr;  // the font the underlined one was made from
};
