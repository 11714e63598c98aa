// UTF-16 to UTF-8 and back for the stand-in's own traffic with Linux (command
// lines, environment blocks, paths, /proc names). It never goes through the
// code-page functions, so a failure injected into those does not reach the
// process layer; an unpaired surrogate or a malformed byte becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace win {

class UnicodeText {
public:
    static std::string toUtf8(std::u16string_view text);
    static std::u16string toUtf16(std::string_view bytes);
};

} // namespace win
