// PersistentHash: a text turned into a stable identifier in GUID text form.
// The same text in any letter case, on any machine and in any run, gives the
// same 36 characters, laid out so that components outside this library (the
// C# side of the family) compute the same identifier: the first 16 bytes of
// the SHA-256 of the text's lower-case UTF-8 form, read as a GUID whose first
// three fields are little-endian, in upper-case hexadecimal.
#pragma once

#include "CorvaneExport.h"

#include <string>

class KELVO_API PersistentHash {
public:
    // Layout 0 is the compatible one; any other writes the bytes in their
    // natural order in lower case, and no public operation reaches it.
    enum HashCompatibility { CSharpCompatible = 0, NaturalByteOrder = 1 };

    PersistentHash() = delete;

    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; empty when the platform's hash
    // fails. Raises what the UTF-8 conversion raises.
    static std::u16string
    ComputeCSharpCompatiblePersistentHashStringForString(const std::u16string& text);

private:
    static std::u16string ComputePersistentHashStringForString(const std::u16string& text,
                                                               HashCompatibility layout);
};
