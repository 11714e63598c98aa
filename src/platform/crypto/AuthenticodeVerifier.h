// The Authenticode check of a PE image held in memory, the core of
// WinVerifyTrust: the signature the certificate table holds, the image digest
// it signs against the image's own, the signer's signature, and the signer's
// chain to the trust anchors. It answers the status and last error that
// WinVerifyTrust reports (WinTrust.h); whatever the bytes, it answers one.
//
// The image digest covers the whole file except the checksum field, the
// certificate-table entry and the table (PeSignatureLayout.h). The signed
// content is an SpcIndirectDataContent:
//
//   SEQUENCE {
//     data           SEQUENCE { type OID, value ANY OPTIONAL }
//     messageDigest  SEQUENCE { SEQUENCE { algorithm OID, parameters },
//                              digest OCTET STRING } }
//
// and, as Authenticode has it, the signer's message digest covers the content
// without its outer tag and length.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/crypto/TrustAnchors.h"
#include "platform/resources/ByteView.h"

#include <ctime>

namespace win::crypto {

struct TrustOutcome {
    LONG status = 0;
    DWORD lastError = 0;

    static TrustOutcome of(LONG status) noexcept { return {status, static_cast<DWORD>(status)}; }
};

// now is the moment at which the chain's certificates must be valid.
KELVO_API TrustOutcome verifyAuthenticodeImage(const ByteView& image, const TrustAnchors& anchors,
                                               std::time_t now);

} // namespace win::crypto
