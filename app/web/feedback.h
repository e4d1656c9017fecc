// Feedback to the maker: the request that carries it and the check of the service's reply.
#pragma once

#include "appfw_controls.h"
#include "transparent_image.h"

// What the user wrote; name and e-mail go out only with bContact.
struct FeedbackFields {
  CString subject;
  CString content;
  BOOL bContact = FALSE;
  CString name;
  CString email;
};

// The value as UTF-8 with every byte but A-Z a-z 0-9 - . _ ~ written %XX, so that the user's
// text cannot add or change keys of a query.
CString EncodeQueryValue(LPCWSTR lpszValue);

// "<service>?function=AddFeedBack&Product=Tarvik&subject=...&content=..." and, with the contact
// box ticked, "&name=...&email=...".
CString BuildFeedbackUrl(LPCWSTR lpszServiceUrl, const FeedbackFields& fields);

// TRUE only when the reply's top-level element "ResultDescription" holds an element "Result"
// whose attribute "value" is exactly "1".
BOOL IsFeedbackAccepted(LPCWSTR lpszReply);

// Dialog 126: the user's subject (typed or one of seven presets), comments and, when asked
// for, a name and e-mail address go to the web service in one request. Success closes it with
// OK; a failed request leaves it open with everything typed, so the user can try again.
class CFeedBackDlg : public CDialogEx {
  DECLARE_DYNAMIC(CFeedBackDlg)
 public:
  explicit CFeedBackDlg(CWnd* pParent = nullptr);

  CTransparentImage m_image;
  CComboBox m_comboSubject;
  CString m_strSubject;
  CString m_strContent;
  BOOL m_bContact = FALSE;
  CString m_strName;
  CString m_strEmail;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnContactClicked();
  void EnableContactEdits();
  DECLARE_MESSAGE_MAP()
};
