/*
 * Builds resource names from numbers, texts or API arguments and compares them. A name is either a
 * number or a text, and fromArgument turns an argument such as "#123" into a number so that it
 * equals a numeric name read from a resource file.
 */
#include "platform/resources/ResourceName.h"

#include "platform/resources/ResourceTypes.h"

#include <cstdint>

namespace win {
namespace {

char16_t foldAsciiCase(char16_t c) noexcept {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// "#123": the digits after '#' as a number below 0x10000.
bool parseNumberForm(const std::u16string& text, WORD& id) noexcept {
    // At most five digits follow the '#', so the value stays below 100,000 and cannot overflow.
    // "#65535" is a number, while "#65536" and "#000012" remain ordinary text.
    if (text.size() < 2 || text.size() > 6 || text[0] != u'#') {
        return false;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint32_t>(text[i] - u'0');
    }
    if (value > 0xFFFF) {
        return false;
    }
    id = static_cast<WORD>(value);
    return true;
}

} // namespace

ResourceName ResourceName::fromId(WORD id) noexcept {
    ResourceName name;
    name.id_ = id;
    return name;
}

ResourceName ResourceName::fromText(std::u16string text) {
    ResourceName name;
    name.isId_ = false;
    name.text_ = std::move(text);
    return name;
}

bool ResourceName::fromArgument(LPCWSTR argument, ResourceName& name) {
    if (IS_INTRESOURCE(argument)) {
        // A null pointer also counts as an integer resource, so it has to be turned away before it
        // becomes id 0; the text "#0" does give id 0.
        if (argument == nullptr) {
            return false;
        }
        name = fromId(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(argument)));
        return true;
    }
    std::u16string text(argument);
    if (text.empty()) {
        return false;
    }
    WORD id = 0;
    name = parseNumberForm(text, id) ? fromId(id) : fromText(std::move(text));
    return true;
}

// A number never equals a text, even one that spells the same digits.
bool ResourceName::operator==(const ResourceName& other) const noexcept {
    if (isId_ != other.isId_) {
        return false;
    }
    if (isId_) {
        return id_ == other.id_;
    }
    if (text_.size() != other.text_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if (foldAsciiCase(text_[i]) != foldAsciiCase(other.text_[i])) {
            return false;
        }
    }
    return true;
}

} // namespace win
