/*
 * Holds the trusted roots in an OpenSSL certificate store and the disallowed certificates as a set
 * of digests. Both add methods take DER bytes through parse, which accepts one whole certificate
 * and nothing after it. A disallowed certificate itself is not kept, as isDisallowed needs only
 * its digest.
 */
#include "platform/crypto/TrustAnchors.h"

#include <openssl/evp.h>

#include <memory>
#include <new>

namespace win::crypto {
namespace {

struct X509Free {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
using X509Pointer = std::unique_ptr<X509, X509Free>;

X509Pointer parse(std::string_view der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    X509Pointer certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    // Trailing bytes would make two different texts the same certificate.
    if (certificate != nullptr &&
        bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        certificate.reset();
    }
    return certificate;
}

} // namespace

TrustAnchors::TrustAnchors() : roots_(X509_STORE_new()) {
    if (roots_ == nullptr) {
        throw std::bad_alloc();
    }
}

TrustAnchors::~TrustAnchors() {
    X509_STORE_free(roots_);
}

bool TrustAnchors::addRoot(std::string_view der) {
    const X509Pointer certificate = parse(der);
    // The store takes its own reference, so the local pointer may free its own on return.
    return certificate != nullptr && X509_STORE_add_cert(roots_, certificate.get()) == 1;
}

bool TrustAnchors::addDisallowed(std::string_view der) {
    const X509Pointer certificate = parse(der);
    CertificateDigest digest{};
    if (certificate == nullptr || !digestOf(certificate.get(), digest)) {
        return false;
    }
    // Adding the same certificate twice keeps one digest and still answers true.
    disallowed_.insert(digest);
    return true;
}

bool TrustAnchors::isDisallowed(X509* certificate) const {
    CertificateDigest digest{};
    // An empty set answers at once, without hashing the certificate.
    return !disallowed_.empty() && digestOf(certificate, digest) && disallowed_.contains(digest);
}

bool TrustAnchors::digestOf(X509* certificate, CertificateDigest& digest) {
    unsigned int size = 0;
    return X509_digest(certificate, EVP_sha256(), digest.data(), &size) == 1 &&
           size == digest.size();
}

} // namespace win::crypto
