// CPStringWhitespace: the white-space test of CPString's trimming, white-space
// removal and tokenizing members. A byte is white space when it is in the space
// class of one std::locale: a copy of the global locale taken when the library
// is loaded (after the memory services), so that later changes of the global
// locale by the host do not change how texts are trimmed. Bytes are looked up
// as unsigned values; in the classic locale the white space is 0x09-0x0D and
// 0x20, and no byte of 0x80 or above.
#pragma once

#include <locale>

class CPStringWhitespace {
public:
    static bool isWhitespace(char byte) noexcept {
        return facet_ != nullptr ? facet_->is(std::ctype_base::space, byte)
                                 : classicIsWhitespace(byte);
    }

    // The load-time and unload-time steps of the library.
    static void copyLocaleAtLoad();
    static void releaseLocaleAtUnload() noexcept;

private:
    // Before load and after unload the classic table answers.
    static bool classicIsWhitespace(char byte) noexcept;

    static const std::ctype<char>* facet_;
};
