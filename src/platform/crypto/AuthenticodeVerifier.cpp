/*
 * Checks a PE image held in memory in a fixed order and answers the first failure. The layout
 * locates the signed data, which is parsed down to the digest it signs; that digest is compared
 * with one computed over the image, then the signer's signature over the content is checked, and
 * last the signer's chain. Each step relies on those before it: the later functions dereference
 * parts of the PKCS7 object that the parsing step has tested. The parsed digest and content are
 * pointers into that object, so it has to outlive them.
 */
#include "platform/crypto/AuthenticodeVerifier.h"

#include "platform/WinError.h"
#include "platform/crypto/Crypt.h"
#include "platform/crypto/PeSignatureLayout.h"
#include "platform/crypto/WinTrust.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace win::crypto {
namespace {

constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr int kMaxDigestSize = EVP_MAX_MD_SIZE;

// Turns an OpenSSL free function into a stateless deleter, so each owner below is as small as a
// raw pointer. The function has to return void, which is why BioPointer names BIO_free_all; that
// one also releases a whole chain of BIOs.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* object) const noexcept { Free(object); }
};
using Pkcs7Pointer = std::unique_ptr<PKCS7, Freer<PKCS7, PKCS7_free>>;
using BioPointer = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using StoreContextPointer =
    std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX, X509_STORE_CTX_free>>;
using DigestContextPointer = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using ObjectPointer = std::unique_ptr<ASN1_OBJECT, Freer<ASN1_OBJECT, ASN1_OBJECT_free>>;

// The status says only that there is no usable signature; the last error carries the reason.
// TrustOutcome::of, in contrast, puts one code in both fields.
TrustOutcome noSignature(DWORD why) noexcept {
    return {TRUST_E_NOSIGNATURE, why};
}

// One DER element of a universal tag, read from the front of what is left.
class DerReader {
public:
    DerReader(const unsigned char* data, long size) noexcept : data_(data), size_(size) {}

    // On success content covers the value alone and this reader moves past the element, so
    // successive calls read siblings. On failure neither reader changes. content must be another
    // reader than this one, because it is assigned before data_ and size_ are advanced.
    bool element(int tag, DerReader& content) noexcept {
        const unsigned char* at = data_;
        long length = 0;
        int actualTag = 0;
        int actualClass = 0;
        const int flags = ASN1_get_object(&at, &length, &actualTag, &actualClass, size_);
        // 0x80: an error; 0x21: a constructed element of indefinite length.
        if ((flags & 0x80) != 0 || flags == 0x21 || actualClass != V_ASN1_UNIVERSAL ||
            actualTag != tag) {
            return false;
        }
        // The header length is how far OpenSSL moved the pointer. For 30 82 01 00 that is 4 bytes,
        // and with a length of 256 the element takes 260.
        const long consumed = static_cast<long>(at - data_) + length;
        if (length < 0 || consumed > size_) {
            return false;
        }
        content = DerReader(at, length);
        data_ += consumed;
        size_ -= consumed;
        return true;
    }
    // The whole element, tag and length included.
    bool rawElement(int tag, const unsigned char*& start, long& size) noexcept {
        // Taken before element() moves the reader; the size is then what the reader lost. start is
        // written even when the call fails, so it counts only after true.
        start = data_;
        const long before = size_;
        DerReader ignored(nullptr, 0);
        if (!element(tag, ignored)) {
            return false;
        }
        size = before - size_;
        return true;
    }

    const unsigned char* data() const noexcept { return data_; }
    long size() const noexcept { return size_; }

private:
    const unsigned char* data_;
    long size_;
};

// The digest an SpcIndirectDataContent signs: its algorithm and its bytes.
struct SignedImageDigest {
    ObjectPointer algorithm;
    const unsigned char* bytes = nullptr;
    long size = 0;
};

// The reader comes by value, so the caller's copy still spans the whole content for verifySigner.
// Only the algorithm object is owned by the result; bytes points into the buffer that was read.
bool readIndirectData(DerReader content, SignedImageDigest& signedDigest) {
    DerReader data(nullptr, 0);
    DerReader digestInfo(nullptr, 0);
    DerReader algorithm(nullptr, 0);
    DerReader digest(nullptr, 0);
    const unsigned char* oid = nullptr;
    long oidSize = 0;
    // The two sequences are siblings in content, while the algorithm and the octet string are
    // siblings inside digestInfo. The OID is taken raw because d2i_ASN1_OBJECT expects its tag and
    // length too. The optional value and the algorithm's parameters are not looked at.
    if (!content.element(V_ASN1_SEQUENCE, data) || !content.element(V_ASN1_SEQUENCE, digestInfo) ||
        !digestInfo.element(V_ASN1_SEQUENCE, algorithm) ||
        !algorithm.rawElement(V_ASN1_OBJECT, oid, oidSize) ||
        !digestInfo.element(V_ASN1_OCTET_STRING, digest)) {
        return false;
    }
    signedDigest.algorithm.reset(d2i_ASN1_OBJECT(nullptr, &oid, oidSize));
    signedDigest.bytes = digest.data();
    signedDigest.size = digest.size();
    return signedDigest.algorithm != nullptr;
}

// The image digests Authenticode signs with; older and weaker ones are refused.
const EVP_MD* imageDigestOf(const ASN1_OBJECT* algorithm) noexcept {
    // An OID that OpenSSL does not know gives NID_undef and so ends in the default case, as MD5
    // does. The caller reports the null as NTE_BAD_ALGID.
    switch (OBJ_obj2nid(algorithm)) {
    case NID_sha1:
        return EVP_sha1();
    case NID_sha256:
        return EVP_sha256();
    case NID_sha384:
        return EVP_sha384();
    case NID_sha512:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

// digest must have room for the largest digest, EVP_MAX_MD_SIZE bytes. A false result means that
// OpenSSL failed, not that the digests differ.
bool imageDigest(const ByteView& image, const PeSignatureLayout& layout, const EVP_MD* md,
                 unsigned char* digest, unsigned int& size) {
    // The four pieces between the checksum field, the table entry and the
    // table; the layout put them in this order.
    const std::size_t cuts[][2] = {
        {0, layout.checksumOffset},
        {layout.checksumOffset + 4, layout.tableEntryOffset},
        {layout.tableEntryOffset + 8, layout.tableOffset},
        {layout.tableOffset + layout.tableSize, image.size()},
    };
    const DigestContextPointer context(EVP_MD_CTX_new());
    if (context == nullptr || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
        return false;
    }
    for (const auto& [from, to] : cuts) {
        // An empty range is skipped, as the last one is when the table ends the file. The test
        // also keeps to - from from wrapping around, since both are unsigned.
        if (from < to && EVP_DigestUpdate(context.get(), image.data() + from, to - from) != 1) {
            return false;
        }
    }
    return EVP_DigestFinal_ex(context.get(), digest, &size) == 1;
}

// The Authenticode content of a SignedData: the DER of the SpcIndirectDataContent.
bool indirectDataOf(PKCS7* signature, const unsigned char*& der, long& size) {
    // Tests the type before touching d.sign, because d is a union whose valid member depends on
    // it. verifyChain later uses d.sign without a test of its own.
    if (PKCS7_type_is_signed(signature) == 0 || signature->d.sign == nullptr ||
        signature->d.sign->contents == nullptr) {
        return false;
    }
    PKCS7* contents = signature->d.sign->contents;
    char type[64] = {};
    // The last argument asks for the dotted number instead of a name, so the comparison does not
    // depend on which names OpenSSL has registered.
    if (contents->type == nullptr || OBJ_obj2txt(type, sizeof type, contents->type, 1) <= 0 ||
        std::strcmp(type, kSpcIndirectDataOid) != 0 || contents->d.other == nullptr ||
        contents->d.other->type != V_ASN1_SEQUENCE ||
        contents->d.other->value.sequence == nullptr) {
        return false;
    }
    // A sequence held in an ASN1_TYPE keeps its outer tag and length, which the caller strips. The
    // bytes still belong to signature.
    der = contents->d.other->value.sequence->data;
    size = contents->d.other->value.sequence->length;
    return der != nullptr;
}

// The signer's signature over the content: the message digest attribute
// against the content without its outer tag and length, and the signature
// over the attributes. The chain is checked on its own, afterwards.
TrustOutcome verifySigner(PKCS7* signature, const DerReader& contentValue) {
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(signature);
    // Exactly one signer is accepted, so the certificate whose chain is checked later is the one
    // that made this signature.
    if (signers == nullptr || sk_PKCS7_SIGNER_INFO_num(signers) != 1) {
        return noSignature(static_cast<DWORD>(CRYPT_E_BAD_MSG));
    }
    // The content goes in behind a buffering filter: handed a memory BIO,
    // PKCS7_verify copies it into one of its own, which it leaks when the
    // signature names a digest it cannot set up.
    BIO* memory = BIO_new_mem_buf(contentValue.data(), static_cast<int>(contentValue.size()));
    BIO* buffer = BIO_new(BIO_f_buffer());
    if (memory == nullptr || buffer == nullptr) {
        BIO_free(memory);
        BIO_free(buffer);
        return TrustOutcome::of(static_cast<LONG>(E_OUTOFMEMORY));
    }
    // BIO_push returns the head of the chain, buffer, and freeing from there releases memory as
    // well. Until this point each BIO is freed singly, and BIO_free accepts null.
    const BioPointer content(BIO_push(buffer, memory));
    // Emptying the queue first ensures that the error read after a failure comes from this call
    // and not from earlier work on the thread.
    ERR_clear_error();
    // PKCS7_NOVERIFY leaves out only the certificate chain, so no store is needed here; the
    // signature itself is still checked. PKCS7_BINARY keeps the content from being translated as
    // text.
    if (PKCS7_verify(signature, nullptr, nullptr, content.get(), nullptr,
                     PKCS7_NOVERIFY | PKCS7_BINARY) == 1) {
        return {};
    }
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    if (ERR_GET_LIB(error) == ERR_LIB_PKCS7) {
        switch (ERR_GET_REASON(error)) {
        case PKCS7_R_DIGEST_FAILURE:
            return TrustOutcome::of(TRUST_E_BAD_DIGEST);
        case PKCS7_R_SIGNER_CERTIFICATE_NOT_FOUND:
        case PKCS7_R_NO_SIGNERS:
            return TrustOutcome::of(TRUST_E_NO_SIGNER_CERT);
        default:
            break;
        }
    }
    return TrustOutcome::of(NTE_BAD_SIGNATURE);
}

// Folds OpenSSL's chain errors into the few statuses callers know. What has no case, such as an
// issuer that cannot be found, becomes CERT_E_CHAINING.
LONG statusOfChainError(int error) noexcept {
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return CERT_E_UNTRUSTEDROOT;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return CERT_E_EXPIRED;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        return TRUST_E_CERT_SIGNATURE;
    case X509_V_ERR_INVALID_PURPOSE:
        return CERT_E_WRONG_USAGE;
    default:
        return CERT_E_CHAINING;
    }
}

bool isForCodeSigning(X509* signer) noexcept {
    // A certificate without the extended key usage extension is not restricted to certain uses, so
    // it passes. One that has it must list code signing or any usage.
    if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) == 0) {
        return true;
    }
    return (X509_get_extended_key_usage(signer) & (XKU_CODE_SIGN | XKU_ANYEKU)) != 0;
}

// The signer's chain through the certificates the signature carries to a
// trusted root; a disallowed certificate anywhere on it outweighs the rest.
TrustOutcome verifyChain(PKCS7* signature, const TrustAnchors& anchors, std::time_t now) {
    STACK_OF(X509)* signers = PKCS7_get0_signers(signature, nullptr, 0);
    if (signers == nullptr || sk_X509_num(signers) != 1) {
        sk_X509_free(signers);
        ERR_clear_error();
        return TrustOutcome::of(TRUST_E_NO_SIGNER_CERT);
    }
    X509* signer = sk_X509_value(signers, 0);
    // Frees the list alone; the certificate belongs to signature and stays valid.
    sk_X509_free(signers);
    const StoreContextPointer context(X509_STORE_CTX_new());
    if (context == nullptr ||
        X509_STORE_CTX_init(context.get(), anchors.roots(), signer, signature->d.sign->cert) != 1) {
        return TrustOutcome::of(static_cast<LONG>(E_OUTOFMEMORY));
    }
    X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context.get()), now);
    const bool verified = X509_verify_cert(context.get()) == 1;
    const int error = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    // Tested before the result of the verification, so a signer that is both expired and
    // disallowed answers TRUST_E_EXPLICIT_DISTRUST. The signer is tested apart from the chain,
    // which may be null after a failure.
    if (anchors.isDisallowed(signer)) {
        return TrustOutcome::of(TRUST_E_EXPLICIT_DISTRUST);
    }
    if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get()); chain != nullptr) {
        for (int i = 0; i < sk_X509_num(chain); ++i) {
            if (anchors.isDisallowed(sk_X509_value(chain, i))) {
                return TrustOutcome::of(TRUST_E_EXPLICIT_DISTRUST);
            }
        }
    }
    if (!verified) {
        return TrustOutcome::of(statusOfChainError(error));
    }
    if (!isForCodeSigning(signer)) {
        return TrustOutcome::of(CERT_E_WRONG_USAGE);
    }
    return {};
}

} // namespace

TrustOutcome verifyAuthenticodeImage(const ByteView& image, const TrustAnchors& anchors,
                                     std::time_t now) {
    // Failures up to the parsed content answer TRUST_E_NOSIGNATURE with a varying last error;
    // later ones carry their own status.
    const PeSignatureLayout layout = PeSignatureLayout::of(image);
    switch (layout.kind) {
    case PeSignatureLayout::Kind::NotPe:
        return noSignature(static_cast<DWORD>(TRUST_E_SUBJECT_FORM_UNKNOWN));
    case PeSignatureLayout::Kind::Unsigned:
    case PeSignatureLayout::Kind::NoSignedData:
        return noSignature(static_cast<DWORD>(TRUST_E_NOSIGNATURE));
    case PeSignatureLayout::Kind::DamagedTable:
        return noSignature(static_cast<DWORD>(CRYPT_E_FILE_ERROR));
    case PeSignatureLayout::Kind::Signed:
        break;
    }

    // d2i_PKCS7 advances the pointer it is given, hence a local copy.
    const unsigned char* der = layout.signedData.data();
    const Pkcs7Pointer signature(
        d2i_PKCS7(nullptr, &der, static_cast<long>(layout.signedData.size())));
    const unsigned char* content = nullptr;
    long contentSize = 0;
    DerReader indirectData(nullptr, 0);
    SignedImageDigest signedDigest;
    if (signature == nullptr || !indirectDataOf(signature.get(), content, contentSize) ||
        !DerReader(content, contentSize).element(V_ASN1_SEQUENCE, indirectData) ||
        !readIndirectData(indirectData, signedDigest)) {
        ERR_clear_error();
        return noSignature(static_cast<DWORD>(CRYPT_E_BAD_MSG));
    }

    const EVP_MD* md = imageDigestOf(signedDigest.algorithm.get());
    if (md == nullptr) {
        return TrustOutcome::of(static_cast<LONG>(NTE_BAD_ALGID));
    }
    unsigned char digest[kMaxDigestSize] = {};
    unsigned int digestSize = 0;
    if (!imageDigest(image, layout, md, digest, digestSize)) {
        return TrustOutcome::of(static_cast<LONG>(E_OUTOFMEMORY));
    }
    // The size goes first: a SHA-256 algorithm with a 20-byte digest is refused here, before
    // memcmp could read 32 bytes from it.
    if (signedDigest.size != static_cast<long>(digestSize) ||
        std::memcmp(digest, signedDigest.bytes, digestSize) != 0) {
        return TrustOutcome::of(TRUST_E_BAD_DIGEST);
    }

    // Gets the content without its outer header, the span that the message digest attribute
    // covers.
    if (const TrustOutcome signer = verifySigner(signature.get(), indirectData);
        signer.status != 0) {
        return signer;
    }
    return verifyChain(signature.get(), anchors, now);
}

} // namespace win::crypto
