/*
 * Changes the machine's trust settings: its root and disallowed certificates, and fixed verdicts
 * for single files. Each public function reduces its input to a SHA-256 or file digest, then makes
 * one change inside TrustStore::with. changeCertificate and changeVerdict do the shared
 * preparation and take the actual change as a callback, so bad input is turned away before the
 * store is opened for it.
 */
#include "platform/machine/TrustControl.h"

#include "platform/WinError.h"
#include "platform/crypto/TrustAnchors.h"
#include "platform/crypto/TrustStore.h"
#include "platform/crypto/TrustSubjectFile.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace win::machine {
namespace {

using crypto::TrustStore;

struct X509Free {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

// Far more than any certificate needs, and within what OpenSSL's int
// lengths can take.
constexpr std::size_t kLargestCertificateText = std::size_t{1} << 20;

// The DER form of a DER or PEM certificate, empty when the bytes hold none.
std::string derOf(std::string_view certificate) {
    // The size limit also keeps the casts to long and int below from cutting the length short.
    if (certificate.empty() || certificate.size() > kLargestCertificateText) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(certificate.data());
    std::unique_ptr<X509, X509Free> parsed(
        d2i_X509(nullptr, &bytes, static_cast<long>(certificate.size())));
    // DER bytes are the certificate and nothing more.
    if (parsed != nullptr &&
        bytes != reinterpret_cast<const unsigned char*>(certificate.data()) + certificate.size()) {
        return {};
    }
    // PEM is tried only after the DER reading failed. The BIO reads the caller's bytes in place,
    // so it is freed before they can go away.
    if (parsed == nullptr) {
        BIO* text = BIO_new_mem_buf(certificate.data(), static_cast<int>(certificate.size()));
        if (text != nullptr) {
            parsed.reset(PEM_read_bio_X509(text, nullptr, nullptr, nullptr));
            BIO_free(text);
        }
    }
    // A PEM input leaves the failed DER attempt in OpenSSL's error queue of this thread, where
    // later code could take it for its own failure.
    ERR_clear_error();
    unsigned char* der = nullptr;
    // Encoded afresh, so that the PEM and DER forms of one certificate give the same bytes.
    // OpenSSL allocates the buffer, hence OPENSSL_free once the bytes are copied.
    const int size = parsed == nullptr ? -1 : i2d_X509(parsed.get(), &der);
    if (size <= 0) {
        return {};
    }
    std::string result(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return result;
}

// Anything but TrustedRoots maps to the disallowed set.
TrustStore::Certificates setOf(CertificateStore store) noexcept {
    return store == CertificateStore::TrustedRoots ? TrustStore::Certificates::Root
                                                   : TrustStore::Certificates::Disallowed;
}

// An input that derOf rejects comes back empty, which d2i_X509 refuses here, so both cases end in
// ERROR_INVALID_DATA. The callback gets the store, the digest and the DER bytes.
template <class Change>
DWORD changeCertificate(std::string_view certificate, Change&& change) {
    const std::string der = derOf(certificate);
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, X509Free> parsed(
        d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    crypto::CertificateDigest digest{};
    if (parsed == nullptr || !crypto::TrustAnchors::digestOf(parsed.get(), digest)) {
        ERR_clear_error();
        return ERROR_INVALID_DATA;
    }
    return TrustStore::with([&](TrustStore& store) { return change(store, digest, der); });
}

// The verdict belongs to the file's contents, not its path: a copy with the same bytes shares it,
// and a changed file no longer matches it.
template <class Change>
DWORD changeVerdict(LPCWSTR path, Change&& change) {
    std::vector<BYTE> bytes;
    if (const DWORD error = crypto::TrustSubjectFile::read(path, bytes); error != 0) {
        return error;
    }
    crypto::FileDigest digest{};
    if (!crypto::TrustSubjectFile::digestOf(bytes, digest)) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return TrustStore::with([&](TrustStore& store) { return change(store, digest); });
}

} // namespace

DWORD addCertificate(CertificateStore store, std::string_view certificate) {
    return changeCertificate(certificate,
                             [&](TrustStore& trust, const auto& digest, const std::string& der) {
                                 return trust.addCertificate(setOf(store), digest, der);
                             });
}

// Needs the certificate itself, in either form, because the stored row is found by its digest.
DWORD removeCertificate(CertificateStore store, std::string_view certificate) {
    return changeCertificate(certificate,
                             [&](TrustStore& trust, const auto& digest, const std::string&) {
                                 return trust.removeCertificate(setOf(store), digest);
                             });
}

DWORD setFileTrustVerdict(LPCWSTR path, LONG status) {
    // Only negative codes, the failures among HRESULTs, can be stored. TrustStore::verdict relies
    // on this, as it answers 0 for a file without a verdict.
    if (status >= 0) {
        return ERROR_INVALID_PARAMETER;
    }
    return changeVerdict(path, [&](TrustStore& trust, const crypto::FileDigest& digest) {
        return trust.setVerdict(digest, status);
    });
}

// The file must still be readable with the contents it had when the verdict was set. Clearing a
// verdict that is not there succeeds.
DWORD clearFileTrustVerdict(LPCWSTR path) {
    return changeVerdict(path, [&](TrustStore& trust, const crypto::FileDigest& digest) {
        return trust.clearVerdict(digest);
    });
}

} // namespace win::machine
