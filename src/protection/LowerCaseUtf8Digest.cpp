/*
 * Lower-cases a text, converts it to UTF-8 and hashes the bytes with the CryptoAPI. A platform
 * failure at either the mapping or the hashing step comes back as an empty digest, so callers
 * check the size and no partial result reaches them.
 */
#include "protection/LowerCaseUtf8Digest.h"

#include "platform/crypto/Crypt.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/LocaleInformation.h"
#include "text/CPStringUtils.h"

namespace LowerCaseUtf8Digest {
namespace {

constexpr win::DWORD kDigestSize = 32;

// The invariant lower case of the text and its terminator, cut at the first
// zero character; false when the platform refuses the mapping.
bool lowerCase(const std::u16string& text, std::u16string& lower) {
    // The terminator is counted in, so the mapping writes a zero that the cut below is sure to
    // find: "ABC" is mapped with a count of 4.
    const int count = static_cast<int>(text.size()) + 1;
    lower.resize(static_cast<std::size_t>(count));
    if (win::LCMapStringEx(win::LOCALE_NAME_INVARIANT, win::LCMAP_LOWERCASE, text.c_str(), count,
                           lower.data(), count, nullptr, nullptr, 0) != count) {
        return false;
    }
    lower.resize(lower.find(u'\0'));
    return true;
}

ByteBuffer sha256(const std::string& bytes, win::DWORD providerFlags) {
    ByteBuffer digest;
    win::HCRYPTPROV provider = 0;
    if (win::CryptAcquireContextW(&provider, nullptr, nullptr, win::PROV_RSA_AES, providerFlags) ==
        win::FALSE) {
        return digest;
    }
    win::HCRYPTHASH hash = 0;
    if (win::CryptCreateHash(provider, win::CALG_SHA_256, 0, 0, &hash) != win::FALSE) {
        // The buffer has its full size before the platform writes into it, and is emptied again if
        // a step fails or another length is reported.
        digest.resize(kDigestSize);
        win::DWORD size = kDigestSize;
        if (win::CryptHashData(hash, reinterpret_cast<const win::BYTE*>(bytes.data()),
                               static_cast<win::DWORD>(bytes.size()), 0) == win::FALSE ||
            win::CryptGetHashParam(hash, win::HP_HASHVAL, digest.data(), &size, 0) == win::FALSE ||
            size != kDigestSize) {
            digest.clear();
        }
        // The hash belongs to the provider context, so it is destroyed before the context is
        // released.
        win::CryptDestroyHash(hash);
    }
    win::CryptReleaseContext(provider, 0);
    return digest;
}

} // namespace

ByteBuffer compute(const std::u16string& text, win::DWORD providerFlags) {
    std::u16string lower;
    if (!lowerCase(text, lower)) {
        return {};
    }
    return sha256(CPStringUtils::narrowToStdString(lower), providerFlags);
}

} // namespace LowerCaseUtf8Digest
