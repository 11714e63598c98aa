// The parser's check of incoming XML bytes: bytes meant as UTF-8 that are not
// well-formed are reported once to the exception facility and loaded with
// each malformed sequence replaced by '?', so that most of a damaged document
// is still of use. Bytes that begin with a zero byte, with a UTF-16 byte-order
// mark, or with a declaration naming an encoding other than UTF-8 are not
// UTF-8 and are left to the XML engine's own decoding.
#pragma once

#include <string>

class Utf8CheckOfXmlBytes {
public:
    // True when the bytes were repaired into repaired; false when they are
    // to be loaded as they are. Exceptions other than the CPException of the
    // UTF-8 check pass through.
    static bool repairIfMalformed(const unsigned char* data, unsigned long length,
                                  std::string& repaired);

private:
    static bool isMeantAsUtf8(const unsigned char* data, unsigned long length) noexcept;
};
