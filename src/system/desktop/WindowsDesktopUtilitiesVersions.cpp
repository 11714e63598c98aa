/*
 * Reads a file's version resource and gives it as a 64-bit number or as dotted text. The calls
 * build on each other: the text comes from the number, and the number from the root entry of the
 * raw block. A file without version data gives an empty block, which becomes false and then an
 * empty text.
 */
#include "system/desktop/WindowsDesktopUtilities.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/resources/VersionInfo.h"
#include "text/CPStringUtils.h"
#include "text/format/InternalKelvoCP.h"

namespace {

constexpr const char* kEmptyVectorMessage =
    "Attempted to get a pointer to an unallocated buffer. Note that the pointer is not valid now "
    "and would be changed by a call to resize().";

} // namespace

unsigned char* WindowsDesktopUtilities::getUint8PtrFromVector(std::vector<unsigned char>& bytes) {
    // An empty vector has no element to point to, so it throws; the callers here test for
    // emptiness first.
    if (bytes.empty()) {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "getUint8PtrFromVector"), "%s",
            kEmptyVectorMessage);
    }
    return bytes.data();
}

std::vector<unsigned char> WindowsDesktopUtilities::getFileVersionBlock(const std::string& path) {
    const std::u16string widePath = CPStringUtils::widenTo_wstring(path);
    const win::DWORD size = win::GetFileVersionInfoSizeW(widePath.c_str(), nullptr);
    std::vector<unsigned char> block(size, 0);
    if (!block.empty()) {
        // A failed read leaves the zero-filled block, which holds no root.
        win::GetFileVersionInfoW(widePath.c_str(), 0, size, getUint8PtrFromVector(block));
    }
    return block;
}

bool WindowsDesktopUtilities::getFileVersion(const std::string& path, std::uint64_t& version) {
    version = 0;
    std::vector<unsigned char> block = getFileVersionBlock(path);
    if (block.empty()) {
        return false;
    }
    void* value = nullptr;
    win::UINT length = 0;
    // The value points into block and is valid only while block lives; the length test ensures
    // that the whole fixed structure is there.
    if (!win::VerQueryValueW(getUint8PtrFromVector(block), u"\\", &value, &length) ||
        value == nullptr || length < sizeof(win::VS_FIXEDFILEINFO)) {
        return false;
    }
    const auto* fixed = static_cast<const win::VS_FIXEDFILEINFO*>(value);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. For 10.0.19041.1
    // the halves are 0x000A0000 and 0x4A610001.
    version = (std::uint64_t{fixed->dwFileVersionMS} << 32) | fixed->dwFileVersionLS;
    return true;
}

std::string WindowsDesktopUtilities::getDisplayableFileVersion(const std::string& path) {
    std::uint64_t version = 0;
    if (!getFileVersion(path, version)) {
        return std::string();
    }
    // Each half holds two 16-bit parts, the high one first: 0x4A610001 gives 19041 and 1.
    const auto most = static_cast<win::DWORD>(version >> 32);
    const auto least = static_cast<win::DWORD>(version);
    return InternalKelvoCP::formatToCPString(
               "%ld.%ld.%ld.%ld", static_cast<std::int32_t>(most >> 16),
               static_cast<std::int32_t>(most & 0xFFFF), static_cast<std::int32_t>(least >> 16),
               static_cast<std::int32_t>(least & 0xFFFF))
        .utf8StdString();
}
