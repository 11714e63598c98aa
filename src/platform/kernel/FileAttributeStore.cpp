/*
 * Keeps Windows attribute bits and a creation time in two extended attributes of the file, each
 * with a fixed length and byte order. Writers encode into a byte array and pass the call's status
 * to resultOf; readers accept a value only at its exact length and otherwise answer as if none
 * were stored. Bits are masked on both the way in and the way out.
 */
#include "platform/kernel/FileAttributeStore.h"

#include "platform/kernel/ErrnoTranslation.h"

#include <sys/xattr.h>

#include <cerrno>

namespace win {
namespace {

constexpr const char* kAttributesName = "user.corvane.attributes";
constexpr const char* kCreationTimeName = "user.corvane.creation-time";

// Starts at the last, most significant byte and shifts the others in below it: 01 02 00 00 gives
// 0x0201. The index runs from N to 1 because an unsigned counter could not go below zero to end
// the loop.
template <std::size_t N>
std::uint64_t fromLittleEndian(const unsigned char (&bytes)[N]) noexcept {
    std::uint64_t value = 0;
    for (std::size_t index = N; index > 0; --index) {
        value = (value << 8) | bytes[index - 1];
    }
    return value;
}

template <std::size_t N>
void toLittleEndian(std::uint64_t value, unsigned char (&bytes)[N]) noexcept {
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

// A failed call gives -1 and a value of another size a different length or an error, so both read
// as no bits. The mask drops bits that another program may have written.
DWORD bitsFrom(ssize_t length, const unsigned char (&bytes)[4]) noexcept {
    return length == 4
               ? static_cast<DWORD>(fromLittleEndian(bytes)) & FileAttributeStore::kStoredBits
               : 0;
}

// Reads errno, so it must be given the status straight from the call, with nothing in between that
// could change errno.
DWORD resultOf(int status) noexcept {
    return status == 0 ? 0 : translateErrno(errno);
}

} // namespace

DWORD FileAttributeStore::read(const char* path) noexcept {
    unsigned char bytes[4] = {};
    return bitsFrom(::getxattr(path, kAttributesName, bytes, sizeof bytes), bytes);
}

DWORD FileAttributeStore::readFd(int fd) noexcept {
    unsigned char bytes[4] = {};
    return bitsFrom(::fgetxattr(fd, kAttributesName, bytes, sizeof bytes), bytes);
}

DWORD FileAttributeStore::store(const char* path, DWORD bits) noexcept {
    unsigned char bytes[4];
    toLittleEndian(bits & kStoredBits, bytes);
    // Flags of 0 let the call create the attribute or replace an existing one.
    return resultOf(::setxattr(path, kAttributesName, bytes, sizeof bytes, 0));
}

DWORD FileAttributeStore::storeFd(int fd, DWORD bits) noexcept {
    unsigned char bytes[4];
    toLittleEndian(bits & kStoredBits, bytes);
    return resultOf(::fsetxattr(fd, kAttributesName, bytes, sizeof bytes, 0));
}

// An empty result differs from a stored 0, which is a valid time; the caller can then fall back to
// another source.
std::optional<std::int64_t> FileAttributeStore::readCreationTicks(int fd) noexcept {
    unsigned char bytes[8] = {};
    if (::fgetxattr(fd, kCreationTimeName, bytes, sizeof bytes) != 8) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(fromLittleEndian(bytes));
}

DWORD FileAttributeStore::storeCreationTicks(int fd, std::int64_t ticks) noexcept {
    unsigned char bytes[8];
    toLittleEndian(static_cast<std::uint64_t>(ticks), bytes);
    return resultOf(::fsetxattr(fd, kCreationTimeName, bytes, sizeof bytes, 0));
}

} // namespace win
