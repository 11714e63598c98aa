// DataEncrypter: short texts turned into the forms other components expect: a
// reversible byte scramble with a fixed key (Simple1), the scrambled Base64
// form one printer-controller family requires for secure-print passcodes, and
// a SHA-256 digest of the text's lower-case UTF-8 form for telemetry and secure
// print. The scrambles are obfuscation, not encryption; the keys are build
// settings. Every operation works on the text's UTF-8 bytes, without a
// terminator, and is static; any thread may call them.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <string>

class KELVO_API DataEncrypter {
public:
    // Taken by the Simple1 operations for the family's other modules; it
    // changes no result.
    enum DataEncrypterDebugMode { DataEncrypterDebugModeOff = 0, DataEncrypterDebugModeOn = 1 };

    DataEncrypter() = default;
    DataEncrypter(const DataEncrypter&) = default;
    // The class holds nothing, so assignments have nothing to do.
    DataEncrypter& operator=(const DataEncrypter&) { return *this; }
    DataEncrypter& operator=(DataEncrypter&&) { return *this; }

    // The text (up to its first zero) as UTF-8, each byte exclusive-or the
    // Simple1 key's byte; empty for an empty text or more than 30 bytes. Raises
    // the UTF-8 conversion's exceptions.
    static ByteBuffer EncryptStringWithKelvoSimple1(const CXString& text,
                                                    DataEncrypterDebugMode mode);
    // The scramble is its own inverse: the same computation.
    static ByteBuffer DecryptStringWithKelvoSimple1(const CXString& text,
                                                    DataEncrypterDebugMode mode);
    // Base64 (padded, no line breaks) of the text's UTF-8 bytes scrambled with
    // the secure-print key: 28 characters for 20 bytes; empty text for an
    // empty text or more than 20 bytes.
    static CXString EncryptStringWithHazelControllerSecurePrintRequirements(const CXString& text);
    // The 32-byte digest, or empty when the platform fails.
    static ByteBuffer
    Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForTelemetry(const std::u16string& text);
    static ByteBuffer
    Get32ByteHashOfLowerCaseUtf8FromUnicodeStringForSecurePrint(const std::u16string& text);

private:
    static ByteBuffer Get32ByteHashOfLowerCaseUtf8FromUnicodeString(const std::u16string& text,
                                                                    win::DWORD providerFlags);
};
