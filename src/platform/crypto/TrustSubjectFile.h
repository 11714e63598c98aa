// The bytes of a file whose trust is asked about, read through CreateFileW,
// so the path rules and the calling thread's access check hold as for any
// other open, and shared only with readers, so nobody writes the file while
// it is read. Files over kMaxSize are refused: no PE image is that large.
#pragma once

#include "platform/WinTypes.h"

#include <array>
#include <cstddef>
#include <vector>

namespace win::crypto {

class TrustSubjectFile {
public:
    static constexpr std::size_t kMaxSize = std::size_t{1} << 30;

    // 0, or the Windows error of the open or the read (ERROR_FILE_TOO_LARGE
    // over kMaxSize).
    static DWORD read(LPCWSTR path, std::vector<BYTE>& bytes) noexcept;

    // The SHA-256 digest of the bytes, the key of the file's verdict.
    static bool digestOf(const std::vector<BYTE>& bytes, std::array<BYTE, 32>& digest) noexcept;
};

} // namespace win::crypto
