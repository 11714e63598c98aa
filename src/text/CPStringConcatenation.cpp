// CPString: assignment from other encodings, appending and concatenation.
// Text in another encoding is converted into a temporary by the validating
// conversions before the object is touched, so a failed conversion leaves it
// as it was.
#include "text/CPString.h"

#include "text/CPStringUtils.h"

#include <cstring>
#include <string_view>

namespace {

// A null pointer becomes an empty view, because building a string_view from null is undefined.
// Otherwise the text ends at its first NUL.
std::string_view bytesOf(const char* text) noexcept {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// The stored size is used instead of a search for a NUL, so NUL bytes inside the text count. The
// view only borrows the bytes and holds until the text changes or dies.
std::string_view bytesOf(const CPString& text) noexcept {
    return {text.utf8RawBytes(), text.sizeOfUtf8RawBytes().value()};
}

// Two UTF-8 operands in one allocation.
CPString joined(std::string_view left, std::string_view right) {
    std::string bytes;
    // With the full size reserved first, neither append has to reallocate: "ab" and "cde" reserve
    // 5 bytes.
    bytes.reserve(left.size() + right.size());
    bytes.append(left);
    bytes.append(right);
    return CPString(std::move(bytes));
}

// Takes a left operand that was just converted and appends the right one to it, so the temporary's
// own buffer grows into the result.
CPString joined(CPString&& converted, const CPString& right) {
    converted += right;
    // A named rvalue reference is an lvalue; std::move makes the return value take over the bytes
    // instead of copying them.
    return std::move(converted);
}

// The mirror case: the right operand was converted, so the left bytes are inserted in front of it.
// Byte index 0 is valid even when the converted text is empty, and the explicit size keeps NUL
// bytes of the left text.
CPString joined(const CPString& left, CPString&& converted) {
    converted.insert(SizeRawBytes32(0), left.utf8RawBytes(), left.sizeOfUtf8RawBytes().value());
    return std::move(converted);
}

} // namespace

// Assignment.

CPString& CPString::operator=(const char* text) {
    // assign copes with text inside this object's own bytes.
    bytes_.assign(bytesOf(text));
    return *this;
}

CPString& CPString::operator=(const char16_t* text) {
    CPString converted = CPStringUtils::narrow(text);
    // The swap cannot fail. The old bytes move into the temporary and are freed with it on return.
    bytes_.swap(converted.bytes_);
    return *this;
}

CPString& CPString::operator=(const std::u16string& text) {
    CPString converted = CPStringUtils::narrow(text);
    bytes_.swap(converted.bytes_);
    return *this;
}

CPString& CPString::operator=(const char32_t* text) {
    CPString converted = CPStringUtils::narrow(text);
    bytes_.swap(converted.bytes_);
    return *this;
}

CPString& CPString::operator=(const std::u32string& text) {
    CPString converted = CPStringUtils::narrow(text);
    bytes_.swap(converted.bytes_);
    return *this;
}

// Appending. std::string::append copes with bytes of this object itself.

CPString& CPString::operator+=(const CPString& text) {
    // Appends by stored length, so NUL bytes inside the text are carried over.
    bytes_.append(text.bytes_);
    return *this;
}

CPString& CPString::operator+=(const char* text) {
    // Null appends nothing.
    bytes_.append(bytesOf(text));
    return *this;
}

CPString& CPString::operator+=(const char16_t* text) {
    // The converted temporary goes to the CPString overload above. The conversion finishes before
    // that overload runs, so this object is still unchanged if it raises.
    return *this += CPStringUtils::narrow(text);
}

CPString& CPString::operator+=(const std::u16string& text) {
    return *this += CPStringUtils::narrow(text);
}

CPString& CPString::operator+=(const char32_t* text) {
    return *this += CPStringUtils::narrow(text);
}

CPString& CPString::operator+=(const std::u32string& text) {
    return *this += CPStringUtils::narrow(text);
}

// Concatenation.

CPString operator+(const CPString& left, const CPString& right) {
    return joined(bytesOf(left), bytesOf(right));
}

CPString operator+(const CPString& left, const std::string& right) {
    // The std::string turns into a view of its full length, so this picks the two-view overload
    // and keeps embedded NULs.
    return joined(bytesOf(left), right);
}

CPString operator+(const std::string& left, const CPString& right) {
    return joined(left, bytesOf(right));
}

CPString operator+(const CPString& left, const char* right) {
    return joined(bytesOf(left), bytesOf(right));
}

CPString operator+(const char* left, const CPString& right) {
    return joined(bytesOf(left), bytesOf(right));
}

CPString operator+(const CPString& left, char right) {
    // The char is one raw byte, not a code point, and '\0' adds a byte too. The view points at the
    // parameter, which outlives the copy made in joined.
    return joined(bytesOf(left), std::string_view(&right, 1));
}

CPString operator+(char left, const CPString& right) {
    return joined(std::string_view(&left, 1), bytesOf(right));
}

CPString operator+(const CPString& left, const char16_t* right) {
    // Only the right operand needs converting, which selects the overload that inserts left in
    // front of the temporary.
    return joined(left, CPStringUtils::narrow(right));
}

CPString operator+(const char16_t* left, const CPString& right) {
    // Here the converted operand is on the left, so right is appended to it.
    return joined(CPStringUtils::narrow(left), right);
}

CPString operator+(const CPString& left, const std::u16string& right) {
    return joined(left, CPStringUtils::narrow(right));
}

CPString operator+(const std::u16string& left, const CPString& right) {
    return joined(CPStringUtils::narrow(left), right);
}

CPString operator+(const CPString& left, const char32_t* right) {
    return joined(left, CPStringUtils::narrow(right));
}

CPString operator+(const char32_t* left, const CPString& right) {
    return joined(CPStringUtils::narrow(left), right);
}

CPString operator+(const CPString& left, const std::u32string& right) {
    return joined(left, CPStringUtils::narrow(right));
}

CPString operator+(const std::u32string& left, const CPString& right) {
    return joined(CPStringUtils::narrow(left), right);
}

CPString operator+(const CPString& left, char32_t right) {
    // Unlike the char overload, this takes a whole code point, which may become several bytes:
    // U+20AC adds three.
    return joined(left, CPStringUtils::narrow(right));
}

CPString operator+(char32_t left, const CPString& right) {
    return joined(CPStringUtils::narrow(left), right);
}
