// The certificates a trust decision rests on: the trusted roots a signer's
// chain must end in, and the disallowed certificates that no chain may hold.
// Disallowed certificates are matched by the SHA-256 digest of their DER form.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <openssl/x509.h>

#include <array>
#include <set>
#include <string_view>

namespace win::crypto {

using CertificateDigest = std::array<BYTE, 32>;

class KELVO_API TrustAnchors {
public:
    TrustAnchors();
    ~TrustAnchors();
    TrustAnchors(const TrustAnchors&) = delete;
    TrustAnchors& operator=(const TrustAnchors&) = delete;

    // False for bytes that are no DER certificate.
    bool addRoot(std::string_view der);
    bool addDisallowed(std::string_view der);

    X509_STORE* roots() const noexcept { return roots_; }
    bool isDisallowed(X509* certificate) const;

    // The SHA-256 digest of a certificate's DER form; false when it cannot be
    // encoded.
    static bool digestOf(X509* certificate, CertificateDigest& digest);

private:
    X509_STORE* roots_;
    std::set<CertificateDigest> disallowed_;
};

} // namespace win::crypto
