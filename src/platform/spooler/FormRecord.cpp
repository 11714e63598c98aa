/*
 * Checks a form's name and measurements and converts UTF-16 names to UTF-8 keywords, working on
 * the arguments alone without touching the store.
 */
#include "platform/spooler/FormRecord.h"

#include "platform/WinError.h"
#include "platform/spooler/Forms.h"

namespace win::spooler {

DWORD formRecordError(const FormRecord& form) noexcept {
    if (form.name.empty() || form.name.find(u'\0') != std::u16string::npos) {
        return ERROR_INVALID_FORM_NAME;
    }
    const bool sized = form.width > 0 && form.height > 0;
    // The outer edges count as inside, so an area covering the whole sheet passes, such as left 0
    // and right 210000 on a width of 210000. Equal left and right are refused as empty.
    const bool areaInside = 0 <= form.left && form.left < form.right && form.right <= form.width &&
                            0 <= form.top && form.top < form.bottom && form.bottom <= form.height;
    return sized && areaInside ? 0 : ERROR_INVALID_FORM_SIZE;
}

std::string keywordOfName(std::u16string_view name) {
    std::string keyword;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] < 0xE000) {
            // Joins a surrogate pair and steps i over its low half, which must not be converted
            // again: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            keyword += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte form: U+00E9 gives C3 (0xC0 | 3) and then A9 (0x80 | 0x29).
            keyword += static_cast<char>(0xC0 | (c >> 6));
            keyword += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            keyword += static_cast<char>(0xE0 | (c >> 12));
            keyword += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            keyword += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            keyword += static_cast<char>(0xF0 | (c >> 18));
            keyword += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            keyword += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            keyword += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return keyword;
}

} // namespace win::spooler
