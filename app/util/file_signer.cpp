/*
 * Reads out of a file's embedded signature who signed it and when. GetFileSignerInfo opens the
 * signed message, takes its first signer, finds that signer's certificate in the message's own
 * store and copies serial number, names and expiry. It then follows one of two kinds of time stamp
 * to a signing time in local time. TRUE means that these data were found; the file's hash and the
 * certificate chain are not checked here. The handle structs release what they hold on each return
 * path.
 */
#include "file_signer.h"

#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char kProgramInfoOid[] = "1.3.6.1.4.1.311.2.1.12";   // SPC_SP_OPUS_INFO_OBJID
constexpr char kCounterSignatureOid[] = "1.2.840.113549.1.9.6";
constexpr char kSigningTimeOid[] = "1.2.840.113549.1.9.5";
// Time stamps of the RFC 3161 kind: a whole signed message whose signer is the time-stamp
// authority. Current signing tools write only this kind.
constexpr char kRfc3161TimeStampOid[] = "1.3.6.1.4.1.311.3.3.1";

// Flag 0 lets certificate contexts that are still held outlive the closed store.
struct CertStore {
  HCERTSTORE h = nullptr;
  ~CertStore() {
    if (h) CertCloseStore(h, 0);
  }
};
struct Message {
  HCRYPTMSG h = nullptr;
  ~Message() {
    if (h) CryptMsgClose(h);
  }
};
struct Certificate {
  PCCERT_CONTEXT p = nullptr;
  ~Certificate() {
    if (p) CertFreeCertificateContext(p);
  }
};

// The message's first signer information, in a buffer that owns it.
std::vector<BYTE> FirstSigner(HCRYPTMSG msg) {
  DWORD size = 0;
  if (!CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size < sizeof(CMSG_SIGNER_INFO))
    return {};
  // The structure at the front of the buffer points to data further back in it, so the vector must
  // live as long as the signer information is used. That is why it is sized by the first call and
  // not by sizeof.
  std::vector<BYTE> buffer(size);
  if (!CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) return {};
  return buffer;
}

// The result points into the given attributes. Requiring at least one value lets callers use
// rgValue[0] without a test.
const CRYPT_ATTRIBUTE* FindAttribute(const CRYPT_ATTRIBUTES& attributes, const char* oid) {
  for (DWORD i = 0; i < attributes.cAttr; ++i) {
    const CRYPT_ATTRIBUTE& a = attributes.rgAttr[i];
    if (a.pszObjId && strcmp(a.pszObjId, oid) == 0 && a.cValue > 0) return &a;
  }
  return nullptr;
}

// Only the decoded size is asked for: the value is parsed, but nothing of it is kept.
bool Decodes(LPCSTR structType, const CRYPT_ATTR_BLOB& value) {
  DWORD size = 0;
  return CryptDecodeObject(kEncoding, structType, value.pbData, value.cbData, 0, nullptr, &size) != 0;
}

// Issuer and serial number together identify a certificate, and this search compares just these
// two fields. The caller frees the result, which is null when the store has no match.
PCCERT_CONTEXT FindSignerCertificate(HCERTSTORE store, const CMSG_SIGNER_INFO& signer) {
  CERT_INFO wanted = {};
  wanted.Issuer = signer.Issuer;
  wanted.SerialNumber = signer.SerialNumber;
  return CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
}

bool ReadName(PCCERT_CONTEXT cert, DWORD flags, CString& name) {
  const DWORD length = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
  if (length <= 1) return false;  // the count includes the terminator: 1 is an empty name
  std::vector<wchar_t> buffer(length);
  if (CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, buffer.data(), length) <= 1)
    return false;
  name = buffer.data();
  return true;
}

// The result goes through a local, so a failed conversion leaves the caller's time as it was.
void ToLocalSystemTime(const FILETIME& utc, SYSTEMTIME& time) {
  FILETIME local = {};
  SYSTEMTIME converted = {};
  if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &converted)) time = converted;
}

// The signing-time attribute of a time-stamp signer, converted to local time.
void ReadSigningTime(const CMSG_SIGNER_INFO& stamper, SYSTEMTIME& time) {
  const CRYPT_ATTRIBUTE* attribute = FindAttribute(stamper.AuthAttrs, kSigningTimeOid);
  if (!attribute) return;
  FILETIME utc = {};
  DWORD size = sizeof utc;
  if (CryptDecodeObject(kEncoding, PKCS_UTC_TIME, attribute->rgValue[0].pbData, attribute->rgValue[0].cbData, 0,
                        &utc, &size))
    ToLocalSystemTime(utc, time);
}

// One DER element at pos: its tag and where its contents lie. False when it does not fit.
bool DerElement(const BYTE* data, size_t size, size_t pos, BYTE& tag, size_t& start, size_t& length) {
  if (pos + 2 > size) return false;
  tag = data[pos];
  size_t at = pos + 1;
  size_t n = data[at++];
  // With the top bit set, the low seven bits count the length bytes that follow, highest first: 82
  // 01 0A gives 0x010A, 266 bytes. A count of 0 would be the indefinite form, which DER does not
  // allow.
  if (n & 0x80) {
    const size_t bytes = n & 0x7F;
    if (bytes == 0 || bytes > 4 || at + bytes > size) return false;
    n = 0;
    for (size_t i = 0; i < bytes; ++i) n = (n << 8) | data[at++];
  }
  // Here at is at most size, so the subtraction cannot wrap, whereas at + n could with a four-byte
  // length.
  if (n > size - at) return false;
  start = at;
  length = n;
  return true;
}

// The generation time of a time-stamp token's TSTInfo, SEQUENCE { version, policy,
// messageImprint, serialNumber, genTime GeneralizedTime "YYYYMMDDHHMMSS[.f]Z", ... }.
bool TimeStampGenTime(const BYTE* data, size_t size, FILETIME& utc) {
  BYTE tag = 0;
  size_t start = 0, length = 0;
  if (!DerElement(data, size, 0, tag, start, length)) return false;
  // An octet string around the sequence is opened first. Its own end becomes the limit, so the
  // inner element cannot reach beyond the wrapper.
  if (tag == 0x04 && !DerElement(data, start + length, start, tag, start, length)) return false;  // wrapped
  if (tag != 0x30) return false;
  const size_t end = start + length;
  size_t pos = start;
  // The first four fields are stepped over by their lengths alone; index 4 is genTime. A sequence
  // that ends earlier falls out of the loop and gives false.
  for (int field = 0; field < 5 && pos < end; ++field) {
    size_t inner = 0, innerLength = 0;
    if (!DerElement(data, end, pos, tag, inner, innerLength)) return false;
    if (field == 4) {
      // Tag 0x18 is GeneralizedTime, and 15 is the shortest form: fourteen digits and the Z, as in
      // 20240131120000Z. A fraction of a second is ignored.
      if (tag != 0x18 || innerLength < 15) return false;
      const BYTE* t = data + inner;
      for (int i = 0; i < 14; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
      auto num = [t](int at, int digits) {
        WORD v = 0;
        for (int i = 0; i < digits; ++i) v = WORD(v * 10 + (t[at + i] - '0'));
        return v;
      };
      SYSTEMTIME st = {};
      st.wYear = num(0, 4);
      st.wMonth = num(4, 2);
      st.wDay = num(6, 2);
      st.wHour = num(8, 2);
      st.wMinute = num(10, 2);
      st.wSecond = num(12, 2);
      // The digits were checked only as digits; this call refuses impossible dates such as month
      // 13.
      return SystemTimeToFileTime(&st, &utc) != FALSE;
    }
    pos = inner + innerLength;
  }
  return false;
}

}  // namespace

BOOL GetFileSignerInfo(LPCWSTR path, SignerInfo& info) {
  if (!path) return FALSE;
  wchar_t file[MAX_PATH] = {};
  lstrcpynW(file, path, MAX_PATH);

  CertStore store;
  Message msg;
  DWORD encoding = 0, contentType = 0, formatType = 0;
  // Only a signature embedded in the file is accepted, so an unsigned file, or one signed only
  // through a catalog, ends here.
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, file, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store.h, &msg.h,
                        nullptr))
    return FALSE;

  const std::vector<BYTE> signerBuffer = FirstSigner(msg.h);
  if (signerBuffer.empty()) return FALSE;
  const auto& signer = *reinterpret_cast<const CMSG_SIGNER_INFO*>(signerBuffer.data());

  // The program information must be present and decodable for the signature to count, though its
  // contents are not used.
  const CRYPT_ATTRIBUTE* programInfo = FindAttribute(signer.AuthAttrs, kProgramInfoOid);
  if (!programInfo || !Decodes(SPC_SP_OPUS_INFO_OBJID, programInfo->rgValue[0])) return FALSE;

  Certificate cert;
  cert.p = FindSignerCertificate(store.h, signer);
  if (!cert.p) return FALSE;
  CString serial;
  const CRYPT_INTEGER_BLOB& number = cert.p->pCertInfo->SerialNumber;
  // The serial number is stored lowest byte first and is written from the end, as it is usually
  // shown: bytes 0A 1B give "1b0a".
  for (DWORD i = number.cbData; i > 0; --i) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    serial.AppendChar(kHex[number.pbData[i - 1] >> 4]);
    serial.AppendChar(kHex[number.pbData[i - 1] & 15]);
  }
  CString issuer, subject;
  // Both names are read into locals first, so each FALSE up to here leaves info untouched.
  if (!ReadName(cert.p, CERT_NAME_ISSUER_FLAG, issuer) || !ReadName(cert.p, 0, subject)) return FALSE;
  // The serial number is appended to what the field already holds, while the names are replaced.
  info.strSerialNumber += serial;
  info.strIssuer = issuer;
  info.strSubject = subject;
  info.ftValidTo = cert.p->pCertInfo->NotAfter;

  // The time stamp: a counter-signature, or a time-stamp message of its own.
  if (const CRYPT_ATTRIBUTE* counter = FindAttribute(signer.UnauthAttrs, kCounterSignatureOid)) {
    // A counter-signature that cannot be decoded still gives TRUE, with the signing time left as
    // the caller set it. A decoded one whose certificate is not found gives FALSE, although the
    // fields above are already filled.
    DWORD size = 0;
    const CRYPT_ATTR_BLOB& value = counter->rgValue[0];
    if (!CryptDecodeObject(kEncoding, PKCS7_SIGNER_INFO, value.pbData, value.cbData, 0, nullptr, &size) ||
        size < sizeof(CMSG_SIGNER_INFO))
      return TRUE;
    std::vector<BYTE> stamperBuffer(size);
    if (!CryptDecodeObject(kEncoding, PKCS7_SIGNER_INFO, value.pbData, value.cbData, 0, stamperBuffer.data(), &size))
      return TRUE;
    const auto& stamper = *reinterpret_cast<const CMSG_SIGNER_INFO*>(stamperBuffer.data());
    Certificate stamperCert;
    stamperCert.p = FindSignerCertificate(store.h, stamper);
    if (!stamperCert.p) return FALSE;
    ReadSigningTime(stamper, info.stSigningTime);
  } else if (const CRYPT_ATTRIBUTE* stamp = FindAttribute(signer.UnauthAttrs, kRfc3161TimeStampOid)) {
    Message inner;
    // Message type 0 lets the type be read from the data itself; the final TRUE below says that
    // the whole message comes in one piece.
    inner.h = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    const CRYPT_ATTR_BLOB& value = stamp->rgValue[0];
    if (!inner.h || !CryptMsgUpdate(inner.h, value.pbData, value.cbData, TRUE)) return TRUE;
    const std::vector<BYTE> stamperBuffer = FirstSigner(inner.h);
    if (stamperBuffer.empty()) return TRUE;
    const auto& stamper = *reinterpret_cast<const CMSG_SIGNER_INFO*>(stamperBuffer.data());
    CertStore innerStore;
    // The token usually carries its authority's certificate itself, so its own store is searched
    // first and the file signature's store second.
    innerStore.h = CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, inner.h);
    Certificate stamperCert;
    if (innerStore.h) stamperCert.p = FindSignerCertificate(innerStore.h, stamper);
    if (!stamperCert.p) stamperCert.p = FindSignerCertificate(store.h, stamper);
    if (!stamperCert.p) return FALSE;
    // The token's own generation time is the time stamp; its signer's signing-time attribute
    // only tells when the authority signed the token.
    DWORD contentSize = 0;
    std::vector<BYTE> content;
    if (CryptMsgGetParam(inner.h, CMSG_CONTENT_PARAM, 0, nullptr, &contentSize) && contentSize > 0) {
      content.resize(contentSize);
      if (!CryptMsgGetParam(inner.h, CMSG_CONTENT_PARAM, 0, content.data(), &contentSize)) content.clear();
      // Trims the buffer to the bytes really written, or leaves it empty after a failed read,
      // which leads to the signing-time attribute below.
      content.resize(content.empty() ? 0 : contentSize);
    }
    FILETIME generated = {};
    if (!content.empty() && TimeStampGenTime(content.data(), content.size(), generated))
      ToLocalSystemTime(generated, info.stSigningTime);
    else
      ReadSigningTime(stamper, info.stSigningTime);
  }
  // A signature without a time stamp also ends here, with stSigningTime unchanged.
  return TRUE;
}
