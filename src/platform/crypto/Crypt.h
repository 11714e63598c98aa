// The CryptoAPI calls of the stand-in (advapi32's Crypt* functions) over
// OpenSSL's libcrypto: one provider type, PROV_RSA_AES, with SHA-256 hashes,
// plain-text AES-256 keys in CBC mode with PKCS#7 padding, and random bytes.
//
// Providers, hashes and keys are handles of the stand-in's handle table, so a
// released or destroyed handle, or one of another kind, fails with
// ERROR_INVALID_HANDLE instead of reaching freed memory. A hash or key keeps
// working after its provider is released, as on Windows. One hash or key
// serves one thread at a time. Failures return FALSE and leave the reason in
// the calling thread's last-error value (the NTE_ codes below, or a Windows
// error); every call can be made to fail through its fault point.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

using HCRYPTPROV = std::uintptr_t;
using HCRYPTHASH = std::uintptr_t;
using HCRYPTKEY = std::uintptr_t;
using ALG_ID = std::uint32_t;

inline constexpr DWORD PROV_RSA_AES = 24;
inline constexpr const WCHAR* MS_ENH_RSA_AES_PROV_W =
    u"Microsoft Enhanced RSA and AES Cryptographic Provider";

// CryptAcquireContextW flags.
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
inline constexpr DWORD CRYPT_NEWKEYSET = 0x00000008;
inline constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010;
inline constexpr DWORD CRYPT_MACHINE_KEYSET = 0x00000020;
inline constexpr DWORD CRYPT_SILENT = 0x00000040;

inline constexpr ALG_ID CALG_SHA_256 = 0x0000800C;
inline constexpr ALG_ID CALG_AES_256 = 0x00006610;

// CryptGetHashParam parameters.
inline constexpr DWORD HP_ALGID = 0x0001;
inline constexpr DWORD HP_HASHVAL = 0x0002;
inline constexpr DWORD HP_HASHSIZE = 0x0004;

// Key blobs: a BLOBHEADER (type, version, two reserved bytes, algorithm), then
// for a plain-text key its length in bytes and the key bytes.
inline constexpr BYTE PLAINTEXTKEYBLOB = 0x08;
inline constexpr BYTE CUR_BLOB_VERSION = 0x02;
inline constexpr DWORD CRYPT_EXPORTABLE = 0x00000001;

// CryptSetKeyParam parameters and values.
inline constexpr DWORD KP_IV = 1;
inline constexpr DWORD KP_PADDING = 3;
inline constexpr DWORD KP_MODE = 4;
inline constexpr DWORD PKCS5_PADDING = 1;
inline constexpr DWORD CRYPT_MODE_CBC = 1;

// The provider's errors, as last-error values.
inline constexpr DWORD NTE_BAD_UID = 0x80090001;
inline constexpr DWORD NTE_BAD_HASH = 0x80090002;
inline constexpr DWORD NTE_BAD_KEY = 0x80090003;
inline constexpr DWORD NTE_BAD_LEN = 0x80090004;
inline constexpr DWORD NTE_BAD_DATA = 0x80090005;
inline constexpr DWORD NTE_BAD_VER = 0x80090007;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008;
inline constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
inline constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000B;
inline constexpr DWORD NTE_NO_MEMORY = 0x8009000E;
inline constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
inline constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
inline constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
inline constexpr DWORD NTE_FAIL = 0x80090020;

// A provider context. Only PROV_RSA_AES exists, under its name or as the
// default (provider null). The machine keeps no key containers, so only
// ephemeral contexts open: CRYPT_VERIFYCONTEXT (container null) is required,
// NTE_BAD_KEYSET without it; CRYPT_MACHINE_KEYSET and CRYPT_SILENT are taken.
// An unknown provider name fails with NTE_KEYSET_NOT_DEF, another type with
// NTE_PROV_TYPE_NOT_DEF, other flags with NTE_BAD_FLAGS.
KELVO_API BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName,
                                    DWORD providerType, DWORD flags) noexcept;
// flags must be 0 (NTE_BAD_FLAGS).
KELVO_API BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) noexcept;

// Fills the buffer with bytes of the system's cryptographic generator.
KELVO_API BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) noexcept;

// A SHA-256 hash (CALG_SHA_256; NTE_BAD_ALGID for any other). Keyed hashes do
// not exist: key must be 0 (NTE_BAD_KEY), flags 0 (NTE_BAD_FLAGS).
KELVO_API BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                               HCRYPTHASH* hash) noexcept;
// Adds bytes to the hash. Once its value was read the hash is finished, and
// more data is refused with NTE_BAD_HASH_STATE.
KELVO_API BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) noexcept;
// HP_HASHVAL (the digest; finishes the hash, later reads answer it again),
// HP_HASHSIZE and HP_ALGID (DWORDs). A null data pointer asks for the size in
// *length; a buffer too small fails with ERROR_MORE_DATA and the size in
// *length. Other parameters fail with NTE_BAD_TYPE.
KELVO_API BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length,
                                 DWORD flags) noexcept;
KELVO_API BOOL CryptDestroyHash(HCRYPTHASH hash) noexcept;

// Imports the 44-byte PLAINTEXTKEYBLOB of a CALG_AES_256 key (header, key
// length 32, the key). The key starts in CBC mode with PKCS#7 padding and an
// all-zero IV. A blob of another type fails with NTE_BAD_TYPE, another
// version with NTE_BAD_VER, another algorithm with NTE_BAD_ALGID, a length
// that does not match with NTE_BAD_DATA (also for a blob shorter than its
// header); importKey must be 0 and flags 0 or CRYPT_EXPORTABLE.
KELVO_API BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* blob, DWORD blobLength,
                              HCRYPTKEY importKey, DWORD flags, HCRYPTKEY* key) noexcept;
// KP_MODE (CRYPT_MODE_CBC only), KP_PADDING (PKCS5_PADDING only) and KP_IV
// (16 bytes); other values fail with NTE_BAD_DATA, other parameters with
// NTE_BAD_TYPE. Each restarts the key's chaining from its IV.
KELVO_API BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD parameter, const BYTE* data,
                                DWORD flags) noexcept;

// Encrypts *dataLength bytes in place; bufferLength is the room at data. A
// final call appends the padding (1 to 16 bytes) and restarts the chaining;
// calls before it must give whole blocks (NTE_BAD_DATA otherwise) and carry
// the chaining on. With data null, *dataLength becomes the output length (for
// any length: a non-final question is answered as it stands) and nothing is
// encrypted; with too little room the call fails with
// ERROR_MORE_DATA and the same answer. hash must be 0 (NTE_BAD_HASH).
KELVO_API BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                            DWORD* dataLength, DWORD bufferLength) noexcept;
// Decrypts *dataLength bytes in place; they must be whole blocks (NTE_BAD_DATA).
// A final call needs at least one block, removes the padding (padding that is
// not PKCS#7 fails with NTE_BAD_DATA) and sets *dataLength to what is left.
// With data null the call checks the length and answers the most bytes it
// would yield, decrypting nothing.
KELVO_API BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                            DWORD* dataLength) noexcept;
KELVO_API BOOL CryptDestroyKey(HCRYPTKEY key) noexcept;

} // namespace win
