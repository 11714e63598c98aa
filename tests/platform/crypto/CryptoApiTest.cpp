// The CryptoAPI stand-in: provider contexts, SHA-256 hashes, AES-256-CBC keys
// with PKCS#7 padding, random bytes, stale handles and injected faults.
#include "platform/WinError.h"
#include "platform/crypto/Crypt.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;
using corvane::testing::hexBytes;

using Bytes = std::vector<BYTE>;

// Copies through iterators, so zero bytes inside the text are kept, as the key and IV data need.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt), first two blocks.
const Bytes kNistKey = bytesOf(hexBytes("60 3d eb 10 15 ca 71 be 2b 73 ae f0 85 7d 77 81 1f 35 2c "
                                        "07 3b 61 08 d7 2d 98 10 a3 09 14 df f4"));
// Serves as the chaining value for the first block only; each later block is chained to the
// ciphertext before it.
const Bytes kNistIv = bytesOf(hexBytes("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"));
// Two whole blocks, so the second one checks the chaining and not just the cipher.
const Bytes kNistPlain = bytesOf(hexBytes("6b c1 be e2 2e 40 9f 96 e9 3d 7e 11 73 93 17 2a "
                                          "ae 2d 8a 57 1e 03 ac 9c 9e b7 6f ac 45 af 8e 51"));
// Covers the data blocks alone. A final encryption appends one more block of padding, which the
// tests leave out of the comparison.
const Bytes kNistCipher = bytesOf(hexBytes("f5 8c 4c 04 d6 e5 f1 ba 77 9e ab fb 5f 7b fb d6 "
                                           "9c fc 4e 96 7e db 80 8d 67 9f 77 7b c6 70 2c 7d"));

// Builds a plain text key blob: type, version, two reserved zero bytes, then the algorithm and the
// key length as four bytes each, lowest byte first, then the key. An algorithm of 0x660E becomes
// 0E 66 00 00. The header takes 12 bytes, so a 32-byte key gives 44. The defaults form a valid
// blob, and each test of a refusal changes one part; the length always matches the key given.
Bytes keyBlob(const Bytes& key, BYTE type = PLAINTEXTKEYBLOB, BYTE version = CUR_BLOB_VERSION,
              ALG_ID algorithm = CALG_AES_256) {
    Bytes blob = {type, version, 0, 0};
    for (int i = 0; i < 4; ++i) {
        blob.push_back(static_cast<BYTE>(algorithm >> (8 * i)));
    }
    const auto size = static_cast<DWORD>(key.size());
    for (int i = 0; i < 4; ++i) {
        blob.push_back(static_cast<BYTE>(size >> (8 * i)));
    }
    blob.insert(blob.end(), key.begin(), key.end());
    return blob;
}

// Gives each test a provider and checks afterwards that the process has as many open handles as
// before. A test therefore has to destroy every key and hash it makes, or it fails in TearDown.
class CryptoApi : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the provider is acquired, so the provider itself must be gone again when
        // TearDown compares.
        openBefore_ = HandleTable::process().openCount();
        ASSERT_TRUE(
            CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    }
    void TearDown() override {
        // A fault left armed by a failed test could make the release below fail or spill into the
        // next test.
        machine::disarmAllFaults();
        // A test that releases the provider itself sets the handle to 0 to skip this.
        if (provider_ != 0) {
            EXPECT_TRUE(CryptReleaseContext(provider_, 0));
        }
        EXPECT_EQ(HandleTable::process().openCount(), openBefore_) << "a handle was left open";
    }

    // A key with the NIST key and IV in CBC mode; the caller destroys it.
    HCRYPTKEY nistKey() {
        // Only the IV is set after the import. Mode and padding stay at the defaults of a new key,
        // so the encryption tests also check that these are CBC and PKCS#7.
        const Bytes blob = keyBlob(kNistKey);
        HCRYPTKEY key = 0;
        EXPECT_TRUE(
            CryptImportKey(provider_, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key));
        EXPECT_TRUE(CryptSetKeyParam(key, KP_IV, kNistIv.data(), 0));
        return key;
    }

    // Hashes the whole text in a single piece and destroys the hash before returning, so no handle
    // is left to the caller. An empty text is hashed through a call of length 0.
    Bytes sha256(const std::string& text) {
        HCRYPTHASH hash = 0;
        EXPECT_TRUE(CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash));
        EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()),
                                  static_cast<DWORD>(text.size()), 0));
        Bytes value(32);
        DWORD size = 32;
        EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0));
        EXPECT_TRUE(CryptDestroyHash(hash));
        return value;
    }

    HCRYPTPROV provider_ = 0;
    std::size_t openBefore_ = 0;
};

// Uses no fixture, since each case acquires its own context. A context without CRYPT_VERIFYCONTEXT
// would need a stored key container, and there is none, hence NTE_BAD_KEYSET.
TEST(CryptoApiContexts, AcquireAnswersTheAesProviderOnlyAsAnEphemeralContext) {
    struct Case {
        const char* what;
        const WCHAR* name;
        DWORD type;
        DWORD flags;
        DWORD error; // 0: acquired
    };
    const Case cases[] = {
        {"default provider", nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT, 0},
        {"named provider", MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT, 0},
        {"machine key set", nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_MACHINE_KEYSET, 0},
        {"silent", nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT, 0},
        {"another type", nullptr, 1, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NOT_DEF},
        {"unknown provider", u"Some Provider", PROV_RSA_AES, CRYPT_VERIFYCONTEXT,
         NTE_KEYSET_NOT_DEF},
        {"a key container", nullptr, PROV_RSA_AES, 0, NTE_BAD_KEYSET},
        {"unknown flag", nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | 0x4, NTE_BAD_FLAGS},
    };
    for (const Case& c : cases) {
        // Not 0, so that the check for 0 after a refusal proves that the call cleared it.
        HCRYPTPROV provider = 1;
        const BOOL acquired = CryptAcquireContextW(&provider, nullptr, c.name, c.type, c.flags);
        if (c.error == 0) {
            EXPECT_TRUE(acquired) << c.what;
            EXPECT_NE(provider, 0u) << c.what;
            EXPECT_TRUE(CryptReleaseContext(provider, 0)) << c.what;
        } else {
            EXPECT_FALSE(acquired) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
            EXPECT_EQ(provider, 0u) << c.what;
        }
    }
}

TEST_F(CryptoApi, ReleasedAndForeignHandlesAreRefused) {
    HCRYPTPROV other = 0;
    ASSERT_TRUE(CryptAcquireContextW(&other, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    EXPECT_TRUE(CryptReleaseContext(other, 0));
    // The handle is stale after its first release. A second release is refused and must not touch
    // any other object.
    EXPECT_FALSE(CryptReleaseContext(other, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HCRYPTHASH hash = 0;
    EXPECT_FALSE(CryptCreateHash(other, CALG_SHA_256, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash));
    // Handles carry their kind: a valid handle of the wrong kind is treated like an invalid one,
    // and the hash survives both attempts, as destroying it properly still succeeds.
    EXPECT_FALSE(CryptReleaseContext(hash, 0)) << "a hash is no provider";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CryptDestroyKey(hash)) << "a hash is no key";
    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_FALSE(CryptDestroyHash(hash));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Flags have to be 0. The refused call leaves the provider open, and TearDown counts on
    // releasing it.
    EXPECT_FALSE(CryptReleaseContext(provider_, 1));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
}

TEST_F(CryptoApi, Sha256OfPiecesIsTheStandardDigest) {
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash));
    // The pieces "a", nothing and "bc" have to give the digest of "abc". A piece of length 0 may
    // come with a null pointer and changes nothing.
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("a"), 1, 0));
    EXPECT_TRUE(CryptHashData(hash, nullptr, 0, 0));
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("bc"), 2, 0));

    DWORD size = 0;
    // A null buffer asks for the length only, and the answer arrives in size.
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
    EXPECT_EQ(size, 32u);
    BYTE shortBuffer[16];
    size = sizeof shortBuffer;
    // Sixteen bytes cannot hold the digest. The call fails, and size now tells the 32 bytes
    // needed, so a caller can allocate and try again.
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, shortBuffer, &size, 0));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, 32u);
    DWORD number = 0;
    size = sizeof number;
    // The digest size is given in bytes as a DWORD, so 32 and not 256.
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&number), &size, 0));
    EXPECT_EQ(number, 32u);
    EXPECT_TRUE(CryptGetHashParam(hash, HP_ALGID, reinterpret_cast<BYTE*>(&number), &size, 0));
    EXPECT_EQ(number, CALG_SHA_256);

    Bytes value(32);
    size = 32;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0));
    EXPECT_EQ(value, bytesOf(hexBytes("ba 78 16 bf 8f 01 cf ea 41 41 40 de 5d ae 22 23 "
                                      "b0 03 61 a3 96 17 7a 9c b4 10 ff 61 f2 00 15 ad")));
    Bytes again(32);
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, again.data(), &size, 0));
    EXPECT_EQ(again, value) << "a finished hash answers its value again";
    // Reading the value finished the hash. More data would contradict the digest already given
    // out, so it is refused and a new hash is needed.
    EXPECT_FALSE(CryptHashData(hash, reinterpret_cast<const BYTE*>("d"), 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
    // A parameter number that the hash does not know.
    EXPECT_FALSE(CryptGetHashParam(hash, 99, value.data(), &size, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
    EXPECT_TRUE(CryptDestroyHash(hash));

    // The digest of no data at all is well defined, and checks the padding of an otherwise empty
    // message.
    EXPECT_EQ(sha256(""), bytesOf(hexBytes("e3 b0 c4 42 98 fc 1c 14 9a fb f4 c8 99 6f b9 24 "
                                           "27 ae 41 e4 64 9b 93 4c a4 95 99 1b 78 52 b8 55")));
}

TEST_F(CryptoApi, OnlyPlainSha256HashesAreMade) {
    // Starts non-zero to show that the refusal resets the handle to 0.
    HCRYPTHASH hash = 7;
    EXPECT_FALSE(CryptCreateHash(provider_, 0x8004 /* SHA-1 */, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    EXPECT_EQ(hash, 0u);
    EXPECT_FALSE(CryptCreateHash(provider_, CALG_SHA_256, 0, 1, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
}

TEST_F(CryptoApi, ImportTakesOnlyTheAes256PlainTextBlob) {
    // The value of the key is irrelevant, because the cases here concern the form of the blob.
    const Bytes key(32, 0x5A);
    struct Case {
        const char* what;
        Bytes blob;
        DWORD error;
    };
    // Every blob is wrong in one respect, so each error can be tied to its cause. The AES-128 key
    // has its proper 16 bytes, which leaves the algorithm as the reason for the refusal, and the
    // keys of 31 and 33 bytes declare their true length. The last blob ends before the header does
    // and must be refused without reading past its 3 bytes.
    const Case cases[] = {
        {"another blob type", keyBlob(key, 0x06), NTE_BAD_TYPE},
        {"another version", keyBlob(key, PLAINTEXTKEYBLOB, 3), NTE_BAD_VER},
        {"AES-128", keyBlob(Bytes(16, 1), PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0x660E),
         NTE_BAD_ALGID},
        {"a short key", keyBlob(Bytes(31, 1)), NTE_BAD_DATA},
        {"a long blob", keyBlob(Bytes(33, 1)), NTE_BAD_DATA},
        {"a torn header", Bytes{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0}, NTE_BAD_DATA},
    };
    for (const Case& c : cases) {
        HCRYPTKEY handle = 9;
        EXPECT_FALSE(CryptImportKey(provider_, c.blob.data(), static_cast<DWORD>(c.blob.size()), 0,
                                    0, &handle))
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_EQ(handle, 0u) << c.what;
    }
    const Bytes blob = keyBlob(key);
    // 12 bytes of header and 32 of key.
    ASSERT_EQ(blob.size(), 44u);
    HCRYPTKEY handle = 0;
    ASSERT_TRUE(CryptImportKey(provider_, blob.data(), 44, 0, CRYPT_EXPORTABLE, &handle));
    // ECB is a real mode but not one that is offered here, so the value is refused as bad data,
    // while an unknown parameter number further down gives NTE_BAD_TYPE.
    const DWORD ecb = 2;
    EXPECT_FALSE(CryptSetKeyParam(handle, KP_MODE, reinterpret_cast<const BYTE*>(&ecb), 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    // Naming the mode and the padding that already apply is accepted, so callers that set them
    // explicitly work as well.
    const DWORD cbc = CRYPT_MODE_CBC;
    EXPECT_TRUE(CryptSetKeyParam(handle, KP_MODE, reinterpret_cast<const BYTE*>(&cbc), 0));
    const DWORD pkcs5 = PKCS5_PADDING;
    EXPECT_TRUE(CryptSetKeyParam(handle, KP_PADDING, reinterpret_cast<const BYTE*>(&pkcs5), 0));
    EXPECT_FALSE(CryptSetKeyParam(handle, 99, reinterpret_cast<const BYTE*>(&pkcs5), 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
    EXPECT_TRUE(CryptDestroyKey(handle));
}

TEST_F(CryptoApi, EncryptionIsAes256CbcWithPkcs7Padding) {
    const HCRYPTKEY key = nistKey();
    Bytes data = kNistPlain;
    // Encryption works in place, so the buffer needs room for the padding: 32 bytes of data grow
    // to 48.
    data.resize(48);
    DWORD length = 32;
    // A null buffer asks how long the result would be. PKCS#7 adds 1 to 16 bytes and never none,
    // so 32 bytes stay 32 in a non-final call and become 48 in a final one.
    EXPECT_TRUE(CryptEncrypt(key, 0, FALSE, 0, nullptr, &length, 0));
    EXPECT_EQ(length, 32u) << "a non-final call adds no padding";
    length = 32;
    EXPECT_TRUE(CryptEncrypt(key, 0, TRUE, 0, nullptr, &length, 0));
    EXPECT_EQ(length, 48u) << "a final call adds a whole block for whole-block data";
    length = 32;
    // The buffer of 40 bytes holds the data but not the padded result. The call fails and puts the
    // 48 bytes needed into length.
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, 40));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(length, 48u);

    // length is both input and output and was overwritten by the refusal, so it has to be set
    // again. The correct ciphertext that follows also shows that the refused call changed neither
    // the data nor the chaining.
    length = 32;
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, 48));
    ASSERT_EQ(length, 48u);
    // The last 16 bytes are the encrypted padding block, which is not part of the expected text.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 32), kNistCipher);

    // The final call restarted the chaining: the same data encrypts the same.
    Bytes firstBlock(kNistPlain.begin(), kNistPlain.begin() + 16);
    length = 16;
    // Encrypting the first block alone gives the first expected block, which is only possible if
    // the chaining value is the IV again.
    ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, firstBlock.data(), &length, 16));
    EXPECT_EQ(firstBlock, Bytes(kNistCipher.begin(), kNistCipher.begin() + 16));
    // And a non-final call carries it on into the next.
    Bytes secondBlock(kNistPlain.begin() + 16, kNistPlain.end());
    length = 16;
    // The second block matches only when chained to the first ciphertext block, so the key has to
    // remember it between the calls.
    ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, secondBlock.data(), &length, 16));
    EXPECT_EQ(secondBlock, Bytes(kNistCipher.begin() + 16, kNistCipher.end()));

    Bytes ragged(20, 1);
    // A non-final call adds no padding and can therefore take whole blocks only. The buffer of 20
    // bytes rules out a lack of room as the reason.
    length = 5;
    EXPECT_FALSE(CryptEncrypt(key, 0, FALSE, 0, ragged.data(), &length, 20));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    EXPECT_TRUE(CryptDestroyKey(key));
}

TEST_F(CryptoApi, DecryptionRemovesThePaddingAndRefusesWhatIsNotACiphertext) {
    const HCRYPTKEY key = nistKey();
    // Seventeen bytes reach one byte into the second block, so the padding is 15 bytes of value 15
    // and the ciphertext is 32 bytes long.
    const std::string text = "seventeen bytes!!";
    Bytes data(text.begin(), text.end());
    data.resize(32);
    DWORD length = static_cast<DWORD>(text.size());
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, 32));
    ASSERT_EQ(length, 32u);
    // Decryption overwrites its input, so the ciphertext is kept for the cases below.
    const Bytes cipher = data;

    length = 32;
    ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, data.data(), &length));
    // The final call took the 15 padding bytes off, and length is back at 17.
    EXPECT_EQ(std::string(data.begin(), data.begin() + length), text);

    // The padding is the last block's: a non-final call leaves it in place.
    data = cipher;
    length = 32;
    ASSERT_TRUE(CryptDecrypt(key, 0, FALSE, 0, data.data(), &length));
    EXPECT_EQ(length, 32u);
    // The last padding byte is still there and holds the padding's length.
    EXPECT_EQ(data[31], 15);

    struct Case {
        const char* what;
        Bytes data;
        BOOL final;
    };
    Bytes damaged = cipher;
    // One changed bit in the last ciphertext block scrambles that whole block when it is
    // decrypted, so its end no longer forms a valid padding. Key and IV are fixed, so the outcome
    // is the same on every run.
    damaged[31] ^= 0x01;
    const Case refused[] = {
        {"damaged padding", damaged, TRUE},
        {"a ragged length", Bytes(cipher.begin(), cipher.begin() + 31), TRUE},
        {"a ragged non-final length", Bytes(cipher.begin(), cipher.begin() + 17), FALSE},
        {"no block at all", Bytes{}, TRUE},
    };
    for (const Case& c : refused) {
        Bytes copy = c.data;
        // An empty vector may give a null pointer, and null would turn the call into a length
        // question, which succeeds. The spare byte makes sure that a real decryption of 0 bytes is
        // tried.
        BYTE nothing = 0;
        length = static_cast<DWORD>(copy.size());
        EXPECT_FALSE(
            CryptDecrypt(key, 0, c.final, 0, copy.empty() ? &nothing : copy.data(), &length))
            << c.what;
        EXPECT_EQ(GetLastError(), NTE_BAD_DATA) << c.what;
    }
    length = 32;
    // The answer is the ciphertext's length. How much of it is padding cannot be told without
    // decrypting.
    EXPECT_TRUE(CryptDecrypt(key, 0, TRUE, 0, nullptr, &length)) << "a length question";
    EXPECT_EQ(length, 32u);
    EXPECT_TRUE(CryptDestroyKey(key));
}

// A key and a hash have to work by themselves once made; releasing the provider neither closes
// them nor makes them unusable.
TEST_F(CryptoApi, KeysAndHashesOutliveTheirProvider) {
    const HCRYPTKEY key = nistKey();
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash));
    ASSERT_TRUE(CryptReleaseContext(provider_, 0));
    // Tells TearDown that the provider is already released; a second release would fail there.
    provider_ = 0;
    Bytes block(kNistPlain.begin(), kNistPlain.begin() + 16);
    DWORD length = 16;
    EXPECT_TRUE(CryptEncrypt(key, 0, FALSE, 0, block.data(), &length, 16));
    EXPECT_EQ(block, Bytes(kNistCipher.begin(), kNistCipher.begin() + 16));
    // The content is irrelevant, as only the success of the call counts.
    EXPECT_TRUE(CryptHashData(hash, block.data(), 16, 0));
    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_TRUE(CryptDestroyKey(key));
}

TEST_F(CryptoApi, RandomBytesDiffer) {
    Bytes first(32), second(32);
    ASSERT_TRUE(CryptGenRandom(provider_, 32, first.data()));
    ASSERT_TRUE(CryptGenRandom(provider_, 32, second.data()));
    // Two equal draws of 32 random bytes, or one that is all zero, are too unlikely to occur by
    // chance.
    EXPECT_NE(first, second);
    EXPECT_NE(first, Bytes(32, 0));
    // Nothing is to be written for a length of 0, so a null buffer is accepted there and refused
    // for any bytes at all, as the next call shows.
    EXPECT_TRUE(CryptGenRandom(provider_, 0, nullptr));
    EXPECT_FALSE(CryptGenRandom(provider_, 4, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CryptGenRandom(0, 4, first.data()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Runs every function twice, first with a fault armed and then without. The failure must have no
// effect, or the second call would not succeed: a release that failed after closing its handle
// would be caught here.
TEST_F(CryptoApi, EveryCallFailsWhenItsFaultIsArmed) {
    // No other test here expects this code, so finding it shows that the error came from the
    // injected fault.
    constexpr DWORD kInjected = NTE_FAIL;
    HCRYPTKEY key = nistKey();
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash));
    Bytes buffer(32);
    DWORD length = 16;
    HCRYPTPROV provider = 0;
    HCRYPTHASH newHash = 0;
    HCRYPTKEY newKey = 0;
    const Bytes blob = keyBlob(kNistKey);
    struct Case {
        const char* function;
        // A plain function pointer, so the lambdas may not capture anything. They reach the test's
        // variables through the context passed as a void pointer.
        BOOL (*call)(void*);
    };
    // Holds references, not copies. The handles are replaced during the loop, and the later cases
    // have to see the new ones. Here provider means the fixture's context, while newProvider is
    // the local variable that receives a further one.
    struct Context {
        HCRYPTPROV& provider;
        HCRYPTPROV& newProvider;
        HCRYPTHASH& hash;
        HCRYPTHASH& newHash;
        HCRYPTKEY& key;
        HCRYPTKEY& newKey;
        Bytes& buffer;
        DWORD& length;
        const Bytes& blob;
    } context{provider_, provider, hash, newHash, key, newKey, buffer, length, blob};
    // The order matters in places. CryptHashData comes before CryptGetHashParam, because reading
    // the value finishes the hash and it would then refuse data. CryptDestroyKey comes last, since
    // the key is not made again.
    const Case cases[] = {
        {"CryptAcquireContextW",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             return CryptAcquireContextW(&x.newProvider, nullptr, nullptr, PROV_RSA_AES,
                                         CRYPT_VERIFYCONTEXT);
         }},
        {"CryptReleaseContext",
         [](void* c) { return CryptReleaseContext(static_cast<Context*>(c)->provider, 0); }},
        {"CryptGenRandom",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             return CryptGenRandom(x.provider, 8, x.buffer.data());
         }},
        {"CryptCreateHash",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             return CryptCreateHash(x.provider, CALG_SHA_256, 0, 0, &x.newHash);
         }},
        {"CryptHashData",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             return CryptHashData(x.hash, x.buffer.data(), 4, 0);
         }},
        {"CryptGetHashParam",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             // Fresh for each call, because the function writes its answer into it.
             DWORD size = 32;
             return CryptGetHashParam(x.hash, HP_HASHVAL, x.buffer.data(), &size, 0);
         }},
        {"CryptDestroyHash",
         [](void* c) { return CryptDestroyHash(static_cast<Context*>(c)->hash); }},
        {"CryptImportKey",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             // The blob of a 32-byte key is 44 bytes long.
             return CryptImportKey(x.provider, x.blob.data(), 44, 0, 0, &x.newKey);
         }},
        {"CryptSetKeyParam",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             return CryptSetKeyParam(x.key, KP_IV, x.buffer.data(), 0);
         }},
        {"CryptEncrypt",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             // Set for each call, because the successful one raises it to 32. A final call pads 16
             // bytes to 32, which just fits the buffer.
             x.length = 16;
             return CryptEncrypt(x.key, 0, TRUE, 0, x.buffer.data(), &x.length, 32);
         }},
        {"CryptDecrypt",
         [](void* c) {
             auto& x = *static_cast<Context*>(c);
             x.length = 16;
             // Not final, so the padding is not examined; the buffer's content need not be a
             // proper ciphertext for this to succeed.
             return CryptDecrypt(x.key, 0, FALSE, 0, x.buffer.data(), &x.length);
         }},
        {"CryptDestroyKey", [](void* c) { return CryptDestroyKey(static_cast<Context*>(c)->key); }},
    };
    for (const Case& c : cases) {
        // Arms the function for one failing call; the next one runs normally without disarming.
        machine::failNextCalls(c.function, kInjected);
        EXPECT_FALSE(c.call(&context)) << c.function;
        EXPECT_EQ(GetLastError(), kInjected) << c.function;
        EXPECT_TRUE(c.call(&context)) << c.function << " works again once the fault is used";
        // Undo what the successful second call made or unmade.
        if (std::string(c.function) == "CryptAcquireContextW") {
            CryptReleaseContext(provider, 0);
        } else if (std::string(c.function) == "CryptReleaseContext") {
            // Stored in the fixture's member, which the context refers to, so the following cases
            // and TearDown use the new provider.
            ASSERT_TRUE(CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES,
                                             CRYPT_VERIFYCONTEXT));
        } else if (std::string(c.function) == "CryptCreateHash") {
            CryptDestroyHash(newHash);
        } else if (std::string(c.function) == "CryptDestroyHash") {
            // A new, unfinished hash takes the place of the destroyed one and is released after
            // the loop.
            ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash));
        } else if (std::string(c.function) == "CryptImportKey") {
            CryptDestroyKey(newKey);
        }
    }
    // The key was already destroyed by the last case, so this is the only handle of the test still
    // open apart from the fixture's provider.
    CryptDestroyHash(hash);
}

} // namespace
