// The extended dialog template (DLGTEMPLATEEX) of a dialog resource, as the
// resource compiler writes it, little-endian:
//
// | field                         | size                                   |
// |-------------------------------|----------------------------------------|
// | version 1, signature 0xFFFF   | 2 + 2                                  |
// | help id, extended style, style| 4 + 4 + 4                              |
// | item count, x, y, cx, cy      | 2 + 4 x 2 (dialog units)               |
// | menu, class, title            | each 0, 0xFFFF + ordinal, or NUL text  |
// | with DS_SETFONT: point size, weight, italic, charset, face name        |
// | items, each on a 4-byte boundary: help id, extended style, style,      |
// | x, y, cx, cy (2 each), id (4), class, title, extra count (2) + bytes   |
//
// A template that ends early, or whose texts run past its end, is refused.
#pragma once

#include "platform/WinTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace win {

struct DialogItemTemplate {
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::u16string className; // an ordinal class as its name ("Button", "Static", ...)
    std::u16string title;     // empty for an ordinal title
};

struct DialogTemplate {
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string className; // empty: the dialog class
    std::u16string title;
    WORD pointSize = 0;
    std::u16string faceName;
    std::vector<DialogItemTemplate> items;

    // The template of the bytes; nullopt when they are not a whole one.
    static std::optional<DialogTemplate> parse(const BYTE* bytes, std::size_t size);
};

} // namespace win
