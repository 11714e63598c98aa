// CPString: construction, assignment, comparison, queries, raw-byte access and
// the conversions to UTF-16 and UTF-32.
#include "text/CPString.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "text/format/FormatStringBuffer.h"
#include "text/format/SafeFormatWorker.h"
#include "text/utf8/Checked.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace {

// Implements the UTF-8 text type on top of a single std::string. UTF-16 and UTF-32 input passes
// through the validating converters here, whether it is to be stored or only compared, so every
// comparison ends as a byte comparison. Constructors taking bytes check the length before storing
// them, whereas those taking wider encodings can check only after conversion. The conversion
// operators go the other way and decode with validation, so malformed stored bytes first raise
// there.
int compareBytes(const std::string& left, const char* right, std::size_t rightSize) noexcept {
    const std::size_t common = std::min(left.size(), rightSize);
    // memcmp treats bytes as unsigned, which puts UTF-8 in code-point order. Only the sign of its
    // result has a meaning. For "ab" against "abc" the two common bytes are equal, so the sizes 2
    // and 3 decide and the result is -1.
    const int result = common == 0 ? 0 : std::memcmp(left.data(), right, common);
    if (result != 0) {
        return result;
    }
    if (left.size() == rightSize) {
        return 0;
    }
    return left.size() < rightSize ? -1 : 1;
}

std::string utf8FromUtf16(const char16_t* units, std::size_t count) {
    std::string bytes;
    // One byte per unit is only the least that is needed: a unit can take three bytes and a
    // surrogate pair four, so the string may still grow.
    bytes.reserve(count);
    utf8::utf16to8(units, units + count, std::back_inserter(bytes));
    return bytes;
}

std::string utf8FromUtf32(const char32_t* values, std::size_t count) {
    std::string bytes;
    bytes.reserve(count);
    auto out = std::back_inserter(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        // The checked append raises for surrogates and for values above 0x10FFFF, so no partial
        // result leaves the function.
        out = utf8::append(values[i], out);
    }
    return bytes;
}

// Null counts as length 0, which lets the converters accept a null pointer without ever reading
// through it.
std::size_t lengthOf(const char16_t* text) {
    return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

std::size_t lengthOf(const char32_t* text) {
    return text == nullptr ? 0 : std::char_traits<char32_t>::length(text);
}

} // namespace

// Returns the count unchanged so that the check can sit inside a constructor's initializer.
// 0xFFFFFFFE passes and 0xFFFFFFFF is refused, because that value is the marker for "no position".
std::uint64_t CPString::checkedByteCount(std::uint64_t count) {
    if (count > kMaximumBytes) {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "CPString::CPString"),
            "A text of %s bytes is too long: a CPString holds at most %s bytes",
            std::to_string(count), std::to_string(kMaximumBytes));
    }
    return count;
}

CPString::CPString(const char* text)
    : bytes_(text != nullptr ? text : "",
             checkedByteCount(text != nullptr ? std::strlen(text) : 0)) {}

// The count is checked before a byte is read.
CPString::CPString(const char* bytes, std::uint64_t count)
    : bytes_(bytes, checkedByteCount(count)) {}

// The comma operator runs the check first and then yields bytes, so a text that is too long is
// refused before it is copied.
CPString::CPString(const std::string& bytes) : bytes_((checkedByteCount(bytes.size()), bytes)) {}

// The size is read before the move, and a refused argument keeps its contents.
CPString::CPString(std::string&& bytes)
    : bytes_((checkedByteCount(bytes.size()), std::move(bytes))) {}

CPString::CPString(std::uint64_t count, char byte) : bytes_(checkedByteCount(count), byte) {}

// Stores the byte as it is, so 0xE9 becomes one malformed byte, while the char32_t constructor
// encodes the same value as 0xC3 0xA9.
CPString::CPString(char byte) : bytes_(1, byte) {}

CPString::CPString(char32_t codePoint) {
    utf8::append(codePoint, std::back_inserter(bytes_));
}

CPString::CPString(const char16_t* text) : bytes_(utf8FromUtf16(text, lengthOf(text))) {
    // The UTF-8 size is known only once the text is converted. If the check throws, the member
    // already built is destroyed with the unfinished object.
    checkedByteCount(bytes_.size());
}

// Takes the length from the string object, so zero units inside the text are kept, unlike with the
// pointer form.
CPString::CPString(const std::u16string& text) : bytes_(utf8FromUtf16(text.data(), text.size())) {
    checkedByteCount(bytes_.size());
}

CPString::CPString(const char32_t* text) : bytes_(utf8FromUtf32(text, lengthOf(text))) {
    checkedByteCount(bytes_.size());
}

CPString::CPString(const std::u32string& text) : bytes_(utf8FromUtf32(text.data(), text.size())) {
    checkedByteCount(bytes_.size());
}

// A plain std::string move leaves the source in an unspecified state; exchanging it with an empty
// string guarantees that other ends up empty.
CPString::CPString(CPString&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}

CPString& CPString::operator=(const CPString& other) {
    if (this != &other) {
        bytes_ = other.bytes_;
    }
    return *this;
}

CPString& CPString::operator=(CPString&& other) noexcept {
    if (this != &other) {
        // Through a temporary, so that this text's old buffer is released rather
        // than handed to other.
        bytes_ = std::exchange(other.bytes_, {});
    }
    return *this;
}

// No length check is made here, so keeping within kMaximumBytes is up to the caller.
CPString& CPString::operator=(const std::string& bytes) {
    bytes_ = bytes;
    return *this;
}

int CPString::compare(const CPString& other) const noexcept {
    return compareBytes(bytes_, other.bytes_.data(), other.bytes_.size());
}

int CPString::compare(const std::string& other) const noexcept {
    return compareBytes(bytes_, other.data(), other.size());
}

// The argument ends at its first zero byte but this text does not: a text of the bytes 'a', 0, 'b'
// compares greater than "a", since its size is 3 against 1.
int CPString::compare(const char* other) const noexcept {
    return other == nullptr ? compareBytes(bytes_, "", 0)
                            : compareBytes(bytes_, other, std::strlen(other));
}

// Not noexcept, unlike the byte overloads, because the conversion allocates and raises on a lone
// surrogate.
int CPString::compare(const char16_t* other) const {
    const std::string bytes = utf8FromUtf16(other, lengthOf(other));
    return compareBytes(bytes_, bytes.data(), bytes.size());
}

int CPString::compare(const std::u16string& other) const {
    const std::string bytes = utf8FromUtf16(other.data(), other.size());
    return compareBytes(bytes_, bytes.data(), bytes.size());
}

int CPString::compare(const char32_t* other) const {
    const std::string bytes = utf8FromUtf32(other, lengthOf(other));
    return compareBytes(bytes_, bytes.data(), bytes.size());
}

int CPString::compare(const std::u32string& other) const {
    const std::string bytes = utf8FromUtf32(other.data(), other.size());
    return compareBytes(bytes_, bytes.data(), bytes.size());
}

// Texts that differ only after a zero byte share a hash although compare tells them apart. Equal
// texts still hash equally, as a hash table requires.
std::uint64_t CPString::hash() const noexcept {
    std::uint64_t value = 0xcbf29ce484222325ull;
    for (const char* p = bytes_.c_str(); *p != '\0'; ++p) {
        // Without the cast, a byte of 0x80 or above would be sign-extended where char is signed
        // and would flip the upper 56 bits as well.
        value ^= static_cast<unsigned char>(*p);
        value *= 0x100000001b3ull;
    }
    return value;
}

char CPString::atUtf8RawByte(SizeRawBytes32 index) const {
    // With three bytes the valid indexes are 0 to 2. Index 3, where the terminating zero lies, is
    // refused, and so is nposRawBytes.
    if (index.value() >= bytes_.size()) {
        throw std::out_of_range("invalid string position");
    }
    return bytes_[index.value()];
}

// The empty text gives the same marker for begin and end, so a loop between the two does nothing.
SizeRawBytes32 CPString::beginUtf8RawBytes() const noexcept {
    return bytes_.empty() ? nposRawBytes : SizeRawBytes32(0);
}

SizeRawBytes32 CPString::endUtf8RawBytes() const noexcept {
    return bytes_.empty() ? nposRawBytes : sizeOfUtf8RawBytes();
}

bool CPString::isEndUtf8RawBytes(SizeRawBytes32 index) const noexcept {
    return index == nposRawBytes || index.value() >= bytes_.size();
}

void CPString::reserveUtf8RawBytes(SizeRawBytes32 size) {
    // Before C++20, std::string::reserve with a smaller size could shrink the buffer; the test
    // makes this call grow only.
    if (bytes_.capacity() < size.value()) {
        bytes_.reserve(size.value());
    }
}

void CPString::pushBackUtf8BytesIntoBuffer(
    InternalKelvoCP::FormatStringBuffer<1024>& buffer) const {
    buffer.append(bytes_);
}

std::string CPString::getLogInternals() const {
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    // The length and the two addresses cover all the bytes, but %s stops at a zero byte: 'a', 0,
    // 'b' is logged with length 3 and the string 'a'.
    InternalKelvoCP::SafeFormatWorker(
        buffer, "Length=%d, begin() ptr=0x%p, end() ptr=0x%p, string='%s'",
        static_cast<int>(bytes_.size()), static_cast<const void*>(beginBytes()),
        static_cast<const void*>(endBytes()), bytes_.c_str());
    return std::string(buffer.getText());
}

CPString::operator std::u16string() const {
    std::u16string units;
    // UTF-16 never needs more units than UTF-8 has bytes, four bytes becoming two units at most,
    // so this reservation is enough for the whole result.
    units.reserve(bytes_.size());
    utf8::utf8to16(bytes_.begin(), bytes_.end(), std::back_inserter(units));
    return units;
}

CPString::operator std::u32string() const {
    std::u32string values;
    values.reserve(bytes_.size());
    // The loop has no increment because utf8::next moves the iterator past each sequence: 0xC3
    // 0xA9 is consumed in one step and gives 0xE9. Passing the end makes a truncated last sequence
    // raise instead of being read beyond the text.
    for (auto it = bytes_.begin(); it != bytes_.end();) {
        values.push_back(utf8::next(it, bytes_.end()));
    }
    return values;
}

std::ostream& operator<<(std::ostream& out, const CPString& text) {
    return out << text.utf8Bytes();
}
