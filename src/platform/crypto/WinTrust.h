// The trust verifier of the stand-in (wintrust's WinVerifyTrust) for the one
// action the library asks of it: WINTRUST_ACTION_GENERIC_VERIFY_V2 on a file,
// the Authenticode check of a PE image's embedded signature, done with
// OpenSSL's libcrypto.
//
// The verifier reads the file through CreateFileW (so the path rules and the
// access check of the calling thread hold) and never loads or runs it, shows
// nothing and never touches the network. It takes the PKCS#7 SignedData of
// the PE certificate table, compares the image digest it signs with the
// file's own (the file hashed without its checksum field, its
// certificate-table entry and the table), verifies the signer's signature and
// builds the signer's chain to a trusted root of the emulated machine
// (TrustControl.h). Statuses, as Windows answers them; the last error is set
// to the status unless said otherwise:
//
//   0                          the signature is verified
//   TRUST_E_NOSIGNATURE        no signature; the last error says why:
//                                TRUST_E_NOSIGNATURE for a PE without one,
//                                TRUST_E_SUBJECT_FORM_UNKNOWN for a file that
//                                is no PE, CRYPT_E_FILE_ERROR for a certificate
//                                table that overruns the file or its entries,
//                                CRYPT_E_BAD_MSG for a table entry that holds
//                                no Authenticode SignedData, the file error
//                                (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
//                                ...) for a file that cannot be read
//   TRUST_E_BAD_DIGEST         the file changed after it was signed
//   NTE_BAD_SIGNATURE          the signer's signature does not verify
//   NTE_BAD_ALGID              an image digest of another algorithm than
//                              SHA-1, SHA-256, SHA-384 or SHA-512
//   TRUST_E_NO_SIGNER_CERT     the signature does not carry its signer
//   TRUST_E_EXPLICIT_DISTRUST  a certificate of the chain is disallowed
//   CERT_E_UNTRUSTEDROOT       the chain ends in a root that is not trusted
//   CERT_E_CHAINING            the chain ends before any root
//   CERT_E_EXPIRED             a certificate of the chain is not valid at the
//                              emulated machine's time (no time stamps are
//                              honoured)
//   CERT_E_WRONG_USAGE         the signer is not for code signing
//   TRUST_E_CERT_SIGNATURE     a certificate's signature does not verify
//   CERT_E_REVOCATION_FAILURE  a revocation check was asked for: the machine
//                              keeps no revocation data
//   a per-file verdict         what the machine's policy says of this file
//                              (TrustControl.h), before anything else
//   TRUST_E_SYSTEM_ERROR       the trust store cannot be read; the last error
//                              is the store's error
//
// Calls the library does not make are refused: an unknown action
// (TRUST_E_PROVIDER_UNKNOWN), a subject other than a file
// (TRUST_E_SUBJECT_FORM_UNKNOWN), a state action other than
// WTD_STATEACTION_IGNORE, a record of the wrong size or a null path
// (E_INVALIDARG). The user-interface choice is taken and ignored (the desktop
// is headless), and so are the provider flags. Files of more than 1 GiB are
// refused with TRUST_E_NOSIGNATURE and ERROR_FILE_TOO_LARGE. The fault hook
// (WinVerifyTrust) answers the armed error as the status and last error.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Guid.h"

namespace win {

struct WindowTag;
using HWND = WindowTag*;

inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

inline constexpr LONG TRUST_E_PROVIDER_UNKNOWN = static_cast<LONG>(0x800B0001u);
inline constexpr LONG TRUST_E_ACTION_UNKNOWN = static_cast<LONG>(0x800B0002u);
inline constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003u);
inline constexpr LONG TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<LONG>(0x800B0004u);
inline constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100u);
inline constexpr LONG CERT_E_EXPIRED = static_cast<LONG>(0x800B0101u);
inline constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109u);
inline constexpr LONG CERT_E_CHAINING = static_cast<LONG>(0x800B010Au);
inline constexpr LONG CERT_E_REVOCATION_FAILURE = static_cast<LONG>(0x800B010Eu);
inline constexpr LONG CERT_E_WRONG_USAGE = static_cast<LONG>(0x800B0110u);
inline constexpr LONG TRUST_E_EXPLICIT_DISTRUST = static_cast<LONG>(0x800B0111u);
inline constexpr LONG TRUST_E_NO_SIGNER_CERT = static_cast<LONG>(0x80096002u);
inline constexpr LONG TRUST_E_CERT_SIGNATURE = static_cast<LONG>(0x80096004u);
inline constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010u);
inline constexpr LONG CRYPT_E_FILE_ERROR = static_cast<LONG>(0x80092003u);
inline constexpr LONG CRYPT_E_BAD_MSG = static_cast<LONG>(0x8009200Du);
inline constexpr LONG CRYPT_E_SECURITY_SETTINGS = static_cast<LONG>(0x80092026u);
inline constexpr LONG TRUST_E_SYSTEM_ERROR = static_cast<LONG>(0x80096001u);
inline constexpr LONG NTE_BAD_SIGNATURE = static_cast<LONG>(0x80090006u);

// WINTRUST_DATA choices.
inline constexpr DWORD WTD_UI_ALL = 1;
inline constexpr DWORD WTD_UI_NONE = 2;
inline constexpr DWORD WTD_UI_NOBAD = 3;
inline constexpr DWORD WTD_UI_NOGOOD = 4;
inline constexpr DWORD WTD_REVOKE_NONE = 0;
inline constexpr DWORD WTD_REVOKE_WHOLECHAIN = 1;
inline constexpr DWORD WTD_CHOICE_FILE = 1;
inline constexpr DWORD WTD_STATEACTION_IGNORE = 0;
inline constexpr DWORD WTD_STATEACTION_VERIFY = 1;
inline constexpr DWORD WTD_STATEACTION_CLOSE = 2;
inline constexpr DWORD WTD_CACHE_ONLY_URL_RETRIEVAL = 0x00001000;

// The subject file: its path; an open handle and a known subject type are
// not used (the verifier opens the path itself and finds the type).
struct WINTRUST_FILE_INFO {
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;
    HANDLE hFile;
    GUID* pgKnownSubject;
};

struct WINTRUST_SIGNATURE_SETTINGS;

// What to verify and how. Only the file subject exists, so the union of the
// other subjects is the one pointer pFile.
struct WINTRUST_DATA {
    DWORD cbStruct;
    void* pPolicyCallbackData;
    void* pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    WINTRUST_FILE_INFO* pFile;
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
    WINTRUST_SIGNATURE_SETTINGS* pSignatureSettings;
};

// window is unused (no user interface); data is a WINTRUST_DATA.
KELVO_API LONG WinVerifyTrust(HWND window, GUID* action, void* data) noexcept;

} // namespace win
