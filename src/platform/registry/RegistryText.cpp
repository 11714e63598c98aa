/*
 * Converts UTF-16 names to the UTF-8 and folded forms and back, and cuts key paths into
 * components. Both forms come out of encode, which walks the text once, upper-cases each unit when
 * folding, joins surrogate pairs and hands code points to appendUtf8. fromStoredText reverses the
 * unfolded form; folding loses the case, so a folded name can't be turned back into the one given.
 * Nothing here keeps state between calls.
 */
#include "platform/registry/RegistryText.h"

namespace win::registry {
namespace {

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char16_t upperCase(char16_t unit) {
    if (unit < 0x80) {
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 0x20) : unit;
    }
    // Lower case lies 0x20 above upper case in these three blocks: 0xE9 becomes 0xC9. The
    // exceptions have no such partner: 0xF7 is the division sign, and 0x3C2, the final sigma,
    // would land on the unassigned 0x3A2.
    if ((unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) ||
        (unit >= 0x3B1 && unit <= 0x3C9 && unit != 0x3C2) || (unit >= 0x430 && unit <= 0x44F)) {
        return static_cast<char16_t>(unit - 0x20);
    }
    if (unit == 0xFF) {
        return 0x178;
    }
    if (unit >= 0x450 && unit <= 0x45F) {
        return static_cast<char16_t>(unit - 0x50);
    }
    // Latin Extended-A pairs upper and lower case as even and odd neighbours,
    // except for the dotless i and the pairs shifted by one around it.
    if (unit >= 0x100 && unit <= 0x137 && (unit & 1) != 0) {
        return static_cast<char16_t>(unit - 1);
    }
    // In this run the upper-case letter is the odd one, so the parity test is reversed: 0x13A
    // becomes 0x139.
    if (unit >= 0x139 && unit <= 0x148 && (unit & 1) == 0) {
        return static_cast<char16_t>(unit - 1);
    }
    if (unit >= 0x14A && unit <= 0x177 && (unit & 1) != 0) {
        return static_cast<char16_t>(unit - 1);
    }
    if (unit >= 0x179 && unit <= 0x17E && (unit & 1) == 0) {
        return static_cast<char16_t>(unit - 1);
    }
    return unit;
}

std::string encode(std::u16string_view text, bool fold) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = fold ? upperCase(text[i]) : text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // A pair makes one code point and uses up two units: 0xD83D 0xDE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace

std::string toStoredText(std::u16string_view text) {
    return encode(text, false);
}

std::string foldedName(std::u16string_view name) {
    return encode(name, true);
}

std::u16string fromStoredText(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text yields one U+FFFD and ends the decoding, so
        // text[i + k] below stays in range.
        if (i + length > text.size()) {
            out.push_back(u'\uFFFD');
            break;
        }
        char32_t code = length == 1   ? lead
                        : length == 2 ? (lead & 0x1F)
                        : length == 3 ? (lead & 0x0F)
                                      : (lead & 0x07);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// The components are views into the caller's text, which must outlive them. An empty path or a
// lone backslash succeeds with no components; after false the vector may still hold the components
// accepted before the bad one.
bool splitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& components) {
    constexpr std::size_t kLongestKeyName = 255;
    components.clear();
    if (!path.empty() && path.back() == u'\\') {
        path.remove_suffix(1);
    }
    while (!path.empty()) {
        const std::size_t cut = path.find(u'\\');
        const std::u16string_view component = path.substr(0, cut);
        if (component.empty() || component.size() > kLongestKeyName) {
            return false;
        }
        components.push_back(component);
        if (cut == std::u16string_view::npos) {
            break;
        }
        path.remove_prefix(cut + 1);
        // Reached when the path still ends in a backslash after the one strip above, such as A
        // followed by two backslashes.
        if (path.empty()) {
            return false;
        }
    }
    return true;
}

} // namespace win::registry
