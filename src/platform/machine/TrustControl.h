// The emulated machine's code-signing trust, for test harnesses: the trusted
// root certificates a signer's chain must end in, the disallowed certificates
// no chain may hold, and the policy's verdict on single files, for the
// outcomes a file cannot carry by itself (TRUST_E_SUBJECT_NOT_TRUSTED,
// CRYPT_E_SECURITY_SETTINGS). WinVerifyTrust (platform/crypto/WinTrust.h)
// answers from them. They live in the machine folder (trust.db), so every
// process of the machine shares them; a fresh machine trusts no root.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string_view>

namespace win::machine {

enum class CertificateStore { TrustedRoots, Disallowed };

// A certificate in DER or PEM form (the first certificate of a PEM text).
// 0, ERROR_INVALID_DATA for bytes that hold no certificate, or the store's
// error. Adding a certificate that is there already changes nothing;
// removing one that is not there is no error.
KELVO_API DWORD addCertificate(CertificateStore store, std::string_view certificate);
KELVO_API DWORD removeCertificate(CertificateStore store, std::string_view certificate);

// From now on WinVerifyTrust answers status for this file, whatever it holds,
// and for every file of the same bytes (a copy or a link); a change of the
// file's bytes ends the verdict. The file is read as WinVerifyTrust reads it.
// 0, ERROR_INVALID_PARAMETER for a status that is no failure (a verdict can
// refuse a file, never vouch for one), the file's error, or the store's.
KELVO_API DWORD setFileTrustVerdict(LPCWSTR path, LONG status);
// The file's bytes are judged by their signature again.
KELVO_API DWORD clearFileTrustVerdict(LPCWSTR path);

} // namespace win::machine
