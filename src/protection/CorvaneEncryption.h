// CorvaneEncryption: pass-phrase encryption of text and byte buffers, AES-256
// in CBC mode with PKCS#7 padding, in the salted container of the openssl
// tool, so either side reads the other's data:
//
//   offset  size    content
//   0       8       "Salted__"
//   8       8       the salt
//   16      n x 16  the ciphertext (n >= 1)
//
// Key and IV come from the pass phrase P and the salt S by a SHA-256 chain:
// key = SHA-256(P | S), IV = the first 16 bytes of SHA-256(key | P | S), which
// is EVP_BytesToKey with SHA-256 and one round. Text is taken in the machine's
// ANSI code page, without a terminator; text the code page cannot represent
// fails the operation.
//
// One object performs one operation: its final call releases the provider,
// and a later operation on the same object fails. All cryptography runs on the
// CryptoAPI provider (platform/crypto). An object serves one thread at a time.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/crypto/Crypt.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <cstdint>

class KELVO_API CorvaneEncryption {
public:
    // A random salt drawn before the first derivation, renewed after every
    // completed operation.
    explicit CorvaneEncryption(bool randomSalt = true, int iterationCount = 1);
    // The first min(length, 8) bytes of salt, zero-filled; all zero for a null
    // salt or a length below 1. No renewal.
    CorvaneEncryption(const unsigned char* salt, int length, int iterationCount);
    // A random salt drawn at once; no renewal. The text is not used.
    CorvaneEncryption(int iterationCount, const win::WCHAR* unused);
    // A copy acquires a provider of its own; keys and hashes live only within
    // one call, so no handle is ever shared between two objects.
    CorvaneEncryption(const CorvaneEncryption& other);
    CorvaneEncryption& operator=(const CorvaneEncryption& other);
    ~CorvaneEncryption();

    // Clears the salt; copies min(length, 8) bytes when bytes is given and
    // length is at least 1, which marks the salt present and cancels a random
    // salt.
    void SetSalt(void* bytes, int length);
    // The recorded salt: the one the last derivation used.
    bool SetSalt(ByteBuffer& salt);
    bool GetSalt(ByteBuffer& salt);
    // Always the 8 salt bytes (zero after a renewal).
    void GetSaltValueUsedForEncryption(ByteBuffer& out);
    // Kept and copied; it changes no output.
    void SetToDiscardSaltAppendIfOptionalSaltSpecified(bool discard);
    // The platform error of the last failing derivation or decryption setup.
    win::DWORD GetError(bool reset);
    // Ends the operation: handles released, the salt renewed when asked.
    void Cleanup();

    bool GenerateKeyAndIV(ByteBuffer& passPhrase, ByteBuffer& salt, int iterationCount);
    // Derives key and IV once per operation; the flags have no effect.
    bool AES_Initialize(unsigned char* passPhrase, int length, bool, bool);

    // Encryption in pieces: data of non-final calls waits for the final call,
    // which encrypts everything at once. header puts the 16 container bytes in
    // front of this call's output; reserve (with header) sizes the output for
    // the ciphertext already.
    bool AES_Encrypt(ByteBuffer& in, ByteBuffer& out, bool header, bool final, bool reserve);
    bool AES_Encrypt(unsigned char* data, int length, ByteBuffer& out, bool header, bool final,
                     bool reserve);
    ByteBuffer AES_Encrypt(ByteBuffer& in, bool header, bool final, bool reserve);
    // Each call decrypts its data as one CBC message from the derived IV; the
    // final one removes the padding. The first flag has no effect.
    bool AES_Decrypt(unsigned char* data, int length, ByteBuffer& out, bool, bool final);
    bool AES_Decrypt(ByteBuffer& in, ByteBuffer& out, bool, bool final);
    ByteBuffer AES_Decrypt(ByteBuffer& in, bool, bool final);

    // The salted container of the text; empty on any failure.
    ByteBuffer EncryptString(const CXString& passPhrase, CXString& text);
    // The plaintext bytes; empty on any failure. A leading header gives the
    // salt when the object asks for a random one.
    ByteBuffer DecryptString(const CXString& passPhrase, ByteBuffer& data);
    // Piecewise forms: the first call (the object not yet initialised) takes
    // the pass phrase and yields the header, the final one the ciphertext.
    bool EncryptByteBuffer(unsigned char* data, int length, ByteBuffer& out, CXString& passPhrase,
                           bool final);
    bool EncryptByteBuffer(ByteBuffer& in, ByteBuffer& out, CXString& passPhrase, bool final);
    bool DecryptByteBuffer(unsigned char* data, int length, ByteBuffer& out, CXString& passPhrase,
                           bool final);
    bool DecryptByteBuffer(ByteBuffer& in, ByteBuffer& out, CXString& passPhrase, bool final);
    bool DecryptByteBuffer(unsigned char* data, int length, ByteBuffer& out,
                           ByteBuffer& passPhraseBytes, bool final);

    // Decrypts the built-in test container and encrypts its plaintext again;
    // true when the result is the container. False when no provider can be
    // acquired, for then nothing was tested.
    bool SelfTest();

private:
    static constexpr int kSaltSize = 8;

    void GetRandomSalt();
    void DestroyKey();
    void DestroyKey(std::uint64_t& key);
    void DestroyHash();
    void DestroyProvider();
    win::HCRYPTPROV GetCryptContext();

    // The key blob imported with CBC, PKCS#7 and the derived IV set; 0 when
    // any step failed (the handle then destroyed).
    win::HCRYPTKEY ImportDerivedKey();
    // A leading container header on the first decryption of an operation:
    // the salt taken from it when a random one is asked for; answers the
    // header's size to skip (0 or 16).
    int TakeSaltFromHeader(const unsigned char* data, int length);
    bool DecryptWithPassPhraseBytes(unsigned char* data, int length, ByteBuffer& out,
                                    ByteBuffer& passPhrase, bool final);
    void CopyStateFrom(const CorvaneEncryption& other);

    bool m_initialized = false;
    bool m_randomSaltRequested = false;
    bool m_saltPresent = false;
    win::DWORD m_error = 0;
    bool m_renewSaltAfterOperation = false;
    bool m_discardSaltAppend = false;
    unsigned char m_salt[kSaltSize] = {};
    win::HCRYPTPROV m_provider = 0;
    win::HCRYPTKEY m_key = 0;
    win::HCRYPTHASH m_hash = 0;
    ByteBuffer m_recordedSalt;
    ByteBuffer m_keyBytes;
    ByteBuffer m_ivBytes;
    ByteBuffer m_pendingPlaintext;
    int m_iterationCount = 1;
};
