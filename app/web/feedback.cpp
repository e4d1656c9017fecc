#include "feedback.h"

#include <string>

#include "http_get.h"
#include "resource.h"
#include "web_host.h"
#include "xml_document.h"

namespace {

const wchar_t* const kPresetSubjects[] = {
    L"The product has too many features, I just need a simple tool.",
    L"The product is complicated, I don't know how to use it.",
    L"The price is too high.",
    L"I don't like this product.",
    L"I found a better product.",
    L"This product is not what I need.",
    L"Other (Please fill in additonal comments)",
};

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void AppendPair(CString& url, LPCWSTR key, LPCWSTR value) {
  url += key;
  url += L'=';
  url += EncodeQueryValue(value);
}

}  // namespace

CString EncodeQueryValue(LPCWSTR lpszValue) {
  CString encoded;
  if (!lpszValue || !*lpszValue) return encoded;
  const int units = static_cast<int>(wcslen(lpszValue));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, lpszValue, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return encoded;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, lpszValue, units, utf8.data(), bytes, nullptr, nullptr);
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  for (const char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      encoded += static_cast<wchar_t>(c);
    } else {
      encoded += L'%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

CString BuildFeedbackUrl(LPCWSTR lpszServiceUrl, const FeedbackFields& fields) {
  CString url(lpszServiceUrl ? lpszServiceUrl : L"");
  url += L'?';
  AppendPair(url, L"function", L"AddFeedBack");
  url += L'&';
  AppendPair(url, L"Product", L"Tarvik");
  url += L'&';
  AppendPair(url, L"subject", fields.subject);
  url += L'&';
  AppendPair(url, L"content", fields.content);
  if (fields.bContact) {
    url += L'&';
    AppendPair(url, L"name", fields.name);
    url += L'&';
    AppendPair(url, L"email", fields.email);
  }
  return url;
}

BOOL IsFeedbackAccepted(LPCWSTR lpszReply) {
  CXmlDocument reply(lpszReply);
  return reply.FindElement(L"ResultDescription") && reply.EnterElement() && reply.FindElement(L"Result") &&
         reply.GetAttribute(L"value") == L"1";
}

// ---- dialog ----

IMPLEMENT_DYNAMIC(CFeedBackDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CFeedBackDlg, CDialogEx)
  ON_BN_CLICKED(IDC_FEEDBACK_CONTACT, &CFeedBackDlg::OnContactClicked)
END_MESSAGE_MAP()

CFeedBackDlg::CFeedBackDlg(CWnd* pParent) : CDialogEx(IDD_FEEDBACK, pParent), m_image(RGB(255, 0, 0)) {}

void CFeedBackDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_FEEDBACK_IMAGE, m_image);
  DDX_Control(pDX, IDC_FEEDBACK_SUBJECT, m_comboSubject);
  DDX_CBString(pDX, IDC_FEEDBACK_SUBJECT, m_strSubject);
  DDX_Text(pDX, IDC_FEEDBACK_CONTENT, m_strContent);
  DDX_Check(pDX, IDC_FEEDBACK_CONTACT, m_bContact);
  DDX_Text(pDX, IDC_FEEDBACK_NAME, m_strName);
  DDX_Text(pDX, IDC_FEEDBACK_EMAIL, m_strEmail);
}

BOOL CFeedBackDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  IWebHost* pHost = GetWebHost();
  if (HICON hIcon = pHost ? pHost->GetAppIcon() : nullptr) {
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
  }
  if (CWnd* pIntro = GetDlgItem(IDC_FEEDBACK_INTRO)) pIntro->SetFont(&GetGlobalData()->fontBold);
  for (const wchar_t* subject : kPresetSubjects) m_comboSubject.AddString(subject);
  EnableContactEdits();
  return TRUE;
}

void CFeedBackDlg::EnableContactEdits() {
  for (UINT id : {IDC_FEEDBACK_NAME, IDC_FEEDBACK_EMAIL})
    if (CWnd* pEdit = GetDlgItem(id)) pEdit->EnableWindow(m_bContact);
}

void CFeedBackDlg::OnContactClicked() {
  if (!UpdateData(TRUE)) return;
  EnableContactEdits();
}

void CFeedBackDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_strSubject.IsEmpty()) {
    AfxMessageBox(IDS_FEEDBACK_NO_SUBJECT, MB_ICONWARNING);
    return;
  }
  if (m_strContent.IsEmpty()) {
    AfxMessageBox(IDS_FEEDBACK_NO_CONTENT, MB_ICONWARNING);
    return;
  }
  FeedbackFields fields;
  fields.subject = m_strSubject;
  fields.content = m_strContent;
  fields.bContact = m_bContact;
  fields.name = m_strName;
  fields.email = m_strEmail;
  IWebHost* pHost = GetWebHost();
  CString reply;
  {
    CWaitCursor wait;
    // The status code says nothing the reply does not: only the reply is judged.
    HttpGet(BuildFeedbackUrl(pHost ? pHost->GetWebServiceUrl() : CString(), fields), reply);
  }
  if (!IsFeedbackAccepted(reply)) {
    AfxMessageBox(IDS_FEEDBACK_FAILED, MB_ICONERROR);
    return;
  }
  AfxMessageBox(IDS_FEEDBACK_SENT, MB_ICONINFORMATION);
  EndDialog(IDOK);
}
