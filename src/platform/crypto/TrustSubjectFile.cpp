/*
 * Loads a file whole into a byte vector and hashes such vectors with SHA-256. The read goes
 * through a handle wrapper that closes itself on each way out, and failures come back as Windows
 * error codes rather than exceptions. The two steps are separate, so a caller can hash and examine
 * the same bytes without opening the file twice.
 */
#include "platform/crypto/TrustSubjectFile.h"

#include "platform/AccessRights.h"
#include "platform/WinError.h"
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

#include <openssl/evp.h>

#include <new>

namespace win::crypto {
namespace {

class OpenFile {
public:
    explicit OpenFile(LPCWSTR path) noexcept
        : handle_(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
    ~OpenFile() {
        if (*this) {
            CloseHandle(handle_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    explicit operator bool() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

constexpr DWORD kChunk = 1u << 20;

} // namespace

DWORD TrustSubjectFile::read(LPCWSTR path, std::vector<BYTE>& bytes) noexcept {
    bytes.clear();
    const OpenFile file(path);
    if (!file) {
        // The return value is taken before the destructor of file runs, so closing the handle
        // cannot change the error reported.
        return GetLastError();
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.handle(), &size) == FALSE) {
        return GetLastError();
    }
    // The sign is tested first, because a negative size cast to unsigned would turn into a huge
    // number.
    if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > kMaxSize) {
        return ERROR_FILE_TOO_LARGE;
    }
    try {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
        // Read to the end rather than to the size seen: a file that grows
        // meanwhile is still read whole, up to the limit.
        for (;;) {
            const std::size_t at = bytes.size();
            if (at > kMaxSize) {
                return ERROR_FILE_TOO_LARGE;
            }
            bytes.resize(at + kChunk);
            DWORD got = 0;
            if (ReadFile(file.handle(), bytes.data() + at, kChunk, &got, nullptr) == FALSE) {
                const DWORD error = GetLastError();
                bytes.clear();
                return error;
            }
            bytes.resize(at + got);
            // A short read marks the end. A file of exactly 1 MiB takes two rounds: the first gets
            // 1048576 bytes, the second 0, and the resize above drops the unused chunk.
            if (got < kChunk) {
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool TrustSubjectFile::digestOf(const std::vector<BYTE>& bytes,
                                std::array<BYTE, 32>& digest) noexcept {
    unsigned int size = 0;
    return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) ==
               1 &&
           size == digest.size();
}

} // namespace win::crypto
