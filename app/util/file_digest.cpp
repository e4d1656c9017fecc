/*
 * Hashes a file's bytes through CryptoAPI and appends the digest to the caller's string as
 * hexadecimal. The two exported functions differ only in the algorithm they pass to one shared
 * routine, which leaves by a single clean-up path once the file is open.
 */
#include "file_digest.h"

#include <wincrypt.h>

#include <vector>

namespace {

// The file goes through the hash in pieces, so images of any size hash whole without being held
// in memory.
constexpr DWORD kReadChunkBytes = 256 * 1024;

BOOL HashFile(LPCWSTR path, ALG_ID algorithm, CString& text) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  BOOL ok = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
            CryptCreateHash(provider, algorithm, 0, 0, &hash);
  if (ok) {
    std::vector<BYTE> chunk(kReadChunkBytes);
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file, chunk.data(), kReadChunkBytes, &read, nullptr)) {
        ok = FALSE;
        break;
      }
      // A successful read of zero bytes marks the end of the file, so an empty file still gets a
      // digest, that of no data.
      if (read == 0) break;
      if (!CryptHashData(hash, chunk.data(), read, 0)) {
        ok = FALSE;
        break;
      }
    }
  }
  if (ok) {
    // MD5 fills 16 of these bytes and SHA-1 20; the call sets size to the number filled, which
    // bounds the loop below.
    BYTE value[64];
    DWORD size = sizeof value;
    ok = CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0);
    if (ok) {
      // The digits gather in a local string, so the caller's text changes only after everything
      // has succeeded. A byte 0xA5 becomes "a5".
      CString digits;
      for (DWORD i = 0; i < size; ++i) {
        static const wchar_t kHex[] = L"0123456789abcdef";
        digits.AppendChar(kHex[value[i] >> 4]);
        digits.AppendChar(kHex[value[i] & 15]);
      }
      text += digits;
    }
  }
  if (hash) CryptDestroyHash(hash);
  if (provider) CryptReleaseContext(provider, 0);
  CloseHandle(file);
  return ok;
}

}  // namespace

BOOL GetFileMD5(LPCWSTR path, CString& text) { return HashFile(path, CALG_MD5, text); }

BOOL GetFileSHA1(LPCWSTR path, CString& text) { return HashFile(path, CALG_SHA1, text); }
