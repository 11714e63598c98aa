/*
 * Finds the version resource of a file, copies it into the caller's buffer and answers value
 * queries from that copy. The size and copy functions both go through findVersionBlock, which sets
 * the length to what the block's root claims rather than to the size of the resource entry.
 * VerQueryValueW never returns to the file: it works on the caller's bytes alone, so the block
 * must have been filled first.
 */
#include "platform/resources/VersionInfo.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ModuleRegistry.h"
#include "platform/machine/FaultInjection.h"
#include "platform/resources/ResourceTypes.h"

#include <cstring>
#include <memory>

namespace win {
namespace {

using machine::FaultPoint;

constexpr WORD kVersionResourceId = 1;

// bytes points into data reached through the catalogue, so the shared pointer must live as long as
// bytes is used.
struct FoundBlock {
    std::shared_ptr<const ResourceCatalogue> catalogue;
    const BYTE* bytes = nullptr;
    std::size_t length = 0;
};

bool findVersionBlock(LPCWSTR fileName, FoundBlock& found) {
    if (fileName == nullptr || *fileName == u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    found.catalogue = ModuleRegistry::resourcesOfFile(fileName);
    if (found.catalogue == nullptr) {
        return false;
    }
    DWORD reason = 0;
    const ResourceEntry* entry =
        found.catalogue->find(ResourceName::fromId(RT_VERSION_ID),
                              ResourceName::fromId(kVersionResourceId), std::nullopt, reason);
    if (entry == nullptr) {
        SetLastError(reason);
        return false;
    }
    found.bytes = found.catalogue->dataOf(*entry);
    // The root's claim is accepted only if it fits in the entry, so the later copy stays within
    // the resource. Bytes after the root are dropped.
    found.length = versionBlockLength(ByteView(found.bytes, entry->size));
    if (found.length == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
    // Cleared before anything can fail, so a given handle reads 0 on every path.
    if (handle != nullptr) {
        *handle = 0;
    }
    if (machine::failsByInjection(FaultPoint::GetFileVersionInfoSizeW)) {
        return 0;
    }
    FoundBlock found;
    return findVersionBlock(fileName, found) ? static_cast<DWORD>(found.length) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
    if (machine::failsByInjection(FaultPoint::GetFileVersionInfoW)) {
        return FALSE;
    }
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FoundBlock found;
    if (!findVersionBlock(fileName, found)) {
        return FALSE;
    }
    // The size is checked before the first byte is written, so a refused call leaves data
    // untouched.
    if (size < found.length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, found.bytes, found.length);
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    if (machine::failsByInjection(machine::FaultPoint::VerQueryValueW)) {
        return FALSE;
    }
    if (block == nullptr || subBlock == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The block's extent is what its root claims, as GetFileVersionInfoW
    // copied it whole.
    const auto* bytes = static_cast<const BYTE*>(block);
    // The first two bytes are the root's length, low byte first: 0x5C, 0x03 give 0x035C, or 860
    // bytes. The caller's buffer must really hold that many, as no size is passed in.
    const ByteView view(bytes, static_cast<std::size_t>(bytes[0] | (bytes[1] << 8)));
    std::size_t offset = 0;
    UINT valueLength = 0;
    // Every failed query gives the same error, whether a node is missing or malformed, and leaves
    // *buffer and *length as they were.
    if (!queryVersionValue(view, subBlock, offset, valueLength)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *buffer = const_cast<BYTE*>(bytes + offset);
    if (length != nullptr) {
        *length = valueLength;
    }
    return TRUE;
}

} // namespace win
