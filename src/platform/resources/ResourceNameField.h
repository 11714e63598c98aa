// The two-form name field shared by the .res header and the dialog templates:
// 0xFFFF followed by a 16-bit id, or NUL-terminated UTF-16 text.
#pragma once

#include "platform/resources/ByteView.h"
#include "platform/resources/ResourceName.h"

#include <cstddef>

namespace win {

// Reads the field at offset, inside view; sets next to the offset after it.
inline bool readResourceNameField(const ByteView& view, std::size_t offset, ResourceName& name,
                                  std::size_t& next) {
    WORD first = 0;
    if (!view.word(offset, first)) {
        return false;
    }
    if (first == 0xFFFF) {
        WORD id = 0;
        if (!view.word(offset + 2, id)) {
            return false;
        }
        name = ResourceName::fromId(id);
        next = offset + 4;
        return true;
    }
    std::u16string text;
    for (std::size_t at = offset;; at += 2) {
        WORD unit = 0;
        if (!view.word(at, unit)) {
            return false;
        }
        if (unit == 0) {
            next = at + 2;
            break;
        }
        text.push_back(static_cast<char16_t>(unit));
    }
    name = ResourceName::fromText(std::move(text));
    return true;
}

} // namespace win
