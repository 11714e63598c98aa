/*
 * Allocates length-prefixed strings with malloc and hands out a pointer just past the prefix, so
 * freeing and measuring must first step back to the start of the block.
 */
#include "platform/com/Bstr.h"

#include "platform/machine/FaultInjection.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace win {
namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* prefixOf(BSTR text) noexcept {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

} // namespace

BSTR SysAllocStringLen(const WCHAR* text, UINT length) noexcept {
    if (machine::takeInjectedFailure(machine::FaultPoint::SysAllocStringLen) != 0) {
        return nullptr;
    }
    // Computed in 64 bits so a large length cannot wrap. Three units give 6 bytes and a block of 4
    // + 6 + 2 = 12.
    const std::uint64_t bytes = std::uint64_t{length} * sizeof(WCHAR);
    // Keeps the whole block size within 32 bits; the longest accepted text is 0x7FFFFFFC units.
    if (bytes > 0xFFFFFFFFu - kPrefix - sizeof(WCHAR)) {
        return nullptr;
    }
    void* block = std::malloc(kPrefix + bytes + sizeof(WCHAR));
    if (block == nullptr) {
        return nullptr;
    }
    auto* length32 = static_cast<std::uint32_t*>(block);
    *length32 = static_cast<std::uint32_t>(bytes);
    auto* units = reinterpret_cast<WCHAR*>(static_cast<unsigned char*>(block) + kPrefix);
    if (text != nullptr && length > 0) {
        std::memcpy(units, text, bytes);
    }
    // Written even when text is null, so only the units before it are uninitialised.
    units[length] = u'\0';
    return units;
}

BSTR SysAllocString(const WCHAR* text) noexcept {
    if (text == nullptr) {
        return nullptr;
    }
    UINT length = 0;
    while (text[length] != u'\0') {
        ++length;
    }
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) noexcept {
    if (text != nullptr) {
        std::free(prefixOf(text));
    }
}

UINT SysStringLen(BSTR text) noexcept {
    return SysStringByteLen(text) / sizeof(WCHAR);
}

UINT SysStringByteLen(BSTR text) noexcept {
    return text == nullptr ? 0 : *prefixOf(text);
}

} // namespace win
