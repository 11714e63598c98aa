/*
 * Converts wide text to ANSI code page bytes by calling the same conversion twice, first to
 * measure and then to fill the buffer, and refuses text that would not survive it.
 */
#include "protection/AnsiText.h"

#include "platform/text/CodePage.h"
#include "text/CXString.h"

namespace AnsiText {

bool toBytes(const CXString& text, ByteBuffer& bytes) {
    bytes.clear();
    const int length = text.GetLength();
    if (length == 0) {
        return true;
    }
    const win::WCHAR* units = text;
    // WC_NO_BEST_FIT_CHARS stops the conversion from substituting a look-alike letter, so an
    // unmappable character sets usedDefault below and fails the call.
    const int size = win::WideCharToMultiByte(win::CP_ACP, win::WC_NO_BEST_FIT_CHARS, units, length,
                                              nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    win::BOOL usedDefault = win::FALSE;
    const int written = win::WideCharToMultiByte(win::CP_ACP, win::WC_NO_BEST_FIT_CHARS, units,
                                                 length, reinterpret_cast<char*>(bytes.data()),
                                                 size, nullptr, &usedDefault);
    if (written != size || usedDefault != win::FALSE) {
        bytes.clear();
        return false;
    }
    return true;
}

} // namespace AnsiText
