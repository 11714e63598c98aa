// The Windows attributes the stand-in keeps itself (read-only, hidden, system,
// archive) and a creation time set through SetFileTime, stored with the file
// in extended attributes, so that they follow the file through renames and
// hold whoever the caller is (root ignores the mode bits, so they cannot
// stand for read-only):
//
//   name                          value
//   user.corvane.attributes       4 bytes, little-endian DWORD of the bits
//   user.corvane.creation-time    8 bytes, little-endian FILETIME ticks
//
// A file without the attribute has none of the bits. On a file system without
// user extended attributes reading answers none and storing fails with
// ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <optional>

namespace win {

class FileAttributeStore {
public:
    // The bits the store keeps.
    static constexpr DWORD kStoredBits = 0x01 | 0x02 | 0x04 | 0x20;

    // By path (following links) or by an open descriptor. read answers the
    // stored bits (0 when none); store answers 0 or the Windows error.
    static DWORD read(const char* path) noexcept;
    static DWORD readFd(int fd) noexcept;
    static DWORD store(const char* path, DWORD bits) noexcept;
    static DWORD storeFd(int fd, DWORD bits) noexcept;

    static std::optional<std::int64_t> readCreationTicks(int fd) noexcept;
    static DWORD storeCreationTicks(int fd, std::int64_t ticks) noexcept;
};

} // namespace win
