/*
 * Decides whether a file is a program from a few bytes of its header. SHGetFileInfoW opens the
 * file and owns the handle, executableType picks a format by the first bytes, and
 * portableExecutableType or elfType then reads on through the same handle. Each read seeks to an
 * absolute offset first, so no step depends on where the last one left the file pointer. An answer
 * of 0 stands both for "no program" and for a failed call.
 */
#include "platform/shell/ShellFileInfo.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"

#include <array>
#include <cstring>

namespace win {
namespace {

constexpr DWORD_PTR kPeProgram = 0x4550;
constexpr DWORD_PTR kDosProgram = 0x5A4D;
constexpr std::uint16_t kImageFileDll = 0x2000;
constexpr std::uint16_t kSubsystemWindowsGui = 2;
constexpr std::uint16_t kElfExecutable = 2;
constexpr std::uint16_t kElfShared = 3;
constexpr std::uint32_t kElfInterpreter = 3;

// Reads count bytes at offset; false when the file is shorter.
bool readAt(HANDLE file, std::uint64_t offset, void* bytes, DWORD count) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<std::int64_t>(offset);
    DWORD read = 0;
    // ReadFile also succeeds at the end of the file with fewer bytes than asked for, so the count
    // has to be compared as well.
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
           ReadFile(file, bytes, count, &read, nullptr) && read == count;
}

// Built byte by byte, so neither the host's byte order nor alignment matters: 4D 5A gives 0x4D |
// 0x5A00 = 0x5A4D.
std::uint16_t word(const unsigned char* bytes) noexcept {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
std::uint32_t dword(const unsigned char* bytes) noexcept {
    return word(bytes) | (static_cast<std::uint32_t>(word(bytes + 2)) << 16);
}
std::uint64_t qword(const unsigned char* bytes) noexcept {
    return dword(bytes) | (static_cast<std::uint64_t>(dword(bytes + 4)) << 32);
}

// COFF header after the signature: Characteristics at 18, then the optional
// header, whose subsystem version is at 48 and subsystem at 68 (PE32 and PE32+).
DWORD_PTR portableExecutableType(HANDLE file, const unsigned char* dosHeader) {
    // The offset comes from the file itself; one that points past the end makes the read below
    // fail, and the file counts as an MS-DOS program.
    const std::uint32_t peOffset = dword(dosHeader + 0x3C);
    // 4 bytes of signature, 20 of COFF header and the first 70 of the optional header, which end
    // just after the subsystem word at 68.
    std::array<unsigned char, 24 + 70> header{};
    if (!readAt(file, peOffset, header.data(), static_cast<DWORD>(header.size())) ||
        std::memcmp(header.data(), "PE\0\0", 4) != 0) {
        return kDosProgram;
    }
    if ((word(header.data() + 4 + 18) & kImageFileDll) != 0) {
        return 0;
    }
    const unsigned char* optional = header.data() + 24;
    if (word(optional + 68) != kSubsystemWindowsGui) {
        return kPeProgram;
    }
    // Version 6.1 gives 0x0601 here and 0x06014550 as the answer; of the minor version the low
    // byte alone is kept.
    const DWORD_PTR version =
        (static_cast<DWORD_PTR>(word(optional + 48)) << 8) | (word(optional + 50) & 0xFF);
    return kPeProgram | (version << 16);
}

// A little-endian ELF program: an executable, or a shared object that names
// an interpreter (a position-independent executable; a library has none).
DWORD_PTR elfType(HANDLE file, const unsigned char* ident) {
    const bool wide = ident[4] == 2;
    // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the byte order, where 1 is
    // little-endian, the one order word and dword can read.
    if (ident[5] != 1 || (ident[4] != 1 && !wide)) {
        return 0;
    }
    std::array<unsigned char, 64> header{};
    if (!readAt(file, 0, header.data(), wide ? 64 : 52)) {
        return 0;
    }
    const std::uint16_t type = word(header.data() + 16);
    if (type == kElfExecutable) {
        return kPeProgram;
    }
    if (type != kElfShared) {
        return 0;
    }
    // The program header table. Its offset is 8 bytes wide in the 64-bit layout and 4 in the
    // 32-bit one, which also moves the fields after it.
    const std::uint64_t tableOffset = wide ? qword(header.data() + 32) : dword(header.data() + 28);
    const std::uint16_t entrySize = word(header.data() + (wide ? 54 : 42));
    const std::uint16_t entries = word(header.data() + (wide ? 56 : 44));
    for (std::uint16_t i = 0; i < entries; ++i) {
        unsigned char entryType[4] = {};
        // The type is the first field of an entry in both layouts, so 4 bytes are enough. A table
        // cut short by the end of the file gives 0.
        if (!readAt(file, tableOffset + std::uint64_t{i} * entrySize, entryType, 4)) {
            return 0;
        }
        if (dword(entryType) == kElfInterpreter) {
            return kPeProgram;
        }
    }
    return 0;
}

DWORD_PTR executableType(HANDLE file) {
    std::array<unsigned char, 64> start{};
    if (!readAt(file, 0, start.data(), 16)) {
        return 0;
    }
    if (start[0] == 'M' && start[1] == 'Z') {
        // A file of 16 to 63 bytes has no complete field at 0x3C to lead to a PE header, so it is
        // answered as MS-DOS.
        return readAt(file, 0, start.data(), 64) ? portableExecutableType(file, start.data())
                                                 : kDosProgram;
    }
    // The literal is split because "\x7FE" would be read as one hexadecimal escape, E being a hex
    // digit.
    if (std::memcmp(start.data(),
                    "\x7F"
                    "ELF",
                    4) == 0) {
        return elfType(file, start.data());
    }
    return 0;
}

} // namespace

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD, SHFILEINFOW*, UINT, UINT flags) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::SHGetFileInfoW)) {
        return 0;
    }
    if (path == nullptr || flags != SHGFI_EXETYPE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD_PTR answer = 0;
    // The function is noexcept, and catching here also lets the handle be closed on the way out.
    try {
        answer = executableType(file);
    } catch (...) {
        answer = 0;
    }
    CloseHandle(file);
    return answer;
}

} // namespace win
