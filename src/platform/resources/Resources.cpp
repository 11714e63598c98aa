/*
 * Finds, measures and reads the resources of a loaded module through the catalogue that its
 * ModuleObject holds. A lookup hands out the address of a catalogue entry as an HRSRC;
 * LoadResource and SizeofResource check that handle against the module they are given before they
 * read the entry, and LoadResource turns it into the address of the data. LoadStringW runs this
 * chain itself, then walks one string block to the wanted slot. Nothing is copied or owned by the
 * caller except the text that LoadStringW writes into a buffer.
 */
#include "platform/resources/Resources.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ModuleRegistry.h"
#include "platform/machine/FaultInjection.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace win {
namespace {

using machine::FaultPoint;

constexpr UINT kStringsPerBlock = 16;
constexpr UINT kLargestStringId = 0xFFFF;

HRSRC findIn(HMODULE module, LPCWSTR type, LPCWSTR name, std::optional<WORD> language) {
    ResourceName typeName;
    ResourceName resourceName;
    if (!ResourceName::fromArgument(type, typeName) ||
        !ResourceName::fromArgument(name, resourceName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Holding the shared pointer keeps the module object, and so its catalogue, alive until the
    // lookup is done.
    const std::shared_ptr<ModuleObject> object = ModuleRegistry::resolve(module);
    if (object == nullptr) {
        return nullptr;
    }
    DWORD reason = 0;
    const ResourceEntry* entry = object->resources->find(typeName, resourceName, language, reason);
    if (entry == nullptr) {
        SetLastError(reason);
        return nullptr;
    }
    // The handle is the entry's own address, so it means something only while the catalogue
    // exists. The const is cast away just to fit the handle type; entryOf puts it back.
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

// The module's entry behind a resource handle, or null (ERROR_INVALID_HANDLE)
// when the handle is not one of that module's entries.
const ResourceEntry* entryOf(const ModuleObject& object, HRSRC resource) {
    // Membership is tested on the raw handle before the cast, so a stale or foreign value is
    // refused without being dereferenced.
    if (resource == nullptr || !object.resources->holdsEntry(resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<const ResourceEntry*>(resource);
}

// The string of an id inside its block: its units and their count.
bool findString(const BYTE* block, DWORD blockSize, UINT index, const BYTE*& units, WORD& length) {
    // Slots have no index table, so reaching one means stepping over all before it. With the
    // counts 2, 0, 3, slot 0 starts at byte 0, slot 1 at 2 + 4 = 6 and slot 2 at 6 + 2 = 8.
    const ByteView view(block, blockSize);
    std::size_t at = 0;
    for (UINT i = 0;; ++i) {
        // Both the count and the units it claims must lie inside the block. This check also ends
        // the loop, since at grows by at least 2 on each turn.
        if (!view.word(at, length) || !view.holds(at + 2, std::size_t{length} * 2)) {
            return false;
        }
        if (i == index) {
            units = block + at + 2;
            // An unused slot is stored with a count of 0, so an empty string and a missing one
            // give the same answer.
            return length > 0;
        }
        at += 2 + std::size_t{length} * 2;
    }
}

} // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (machine::failsByInjection(FaultPoint::FindResourceW)) {
        return nullptr;
    }
    // The public function takes name before type while findIn takes type first. Both are LPCWSTR,
    // so the compiler would not notice a swap.
    return findIn(module, type, name, std::nullopt);
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    if (machine::failsByInjection(FaultPoint::FindResourceExW)) {
        return nullptr;
    }
    return findIn(module, type, name,
                  language == LANG_NEUTRAL ? std::nullopt : std::optional<WORD>(language));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (machine::failsByInjection(FaultPoint::LoadResource)) {
        return nullptr;
    }
    const std::shared_ptr<ModuleObject> object = ModuleRegistry::resolve(module);
    if (object == nullptr) {
        return nullptr;
    }
    const ResourceEntry* entry = entryOf(*object, resource);
    if (entry == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(const_cast<BYTE*>(object->resources->dataOf(*entry)));
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (machine::failsByInjection(machine::FaultPoint::SizeofResource)) {
        return 0;
    }
    const std::shared_ptr<ModuleObject> object = ModuleRegistry::resolve(module);
    if (object == nullptr) {
        return 0;
    }
    const ResourceEntry* entry = entryOf(*object, resource);
    return entry != nullptr ? entry->size : 0;
}

LPVOID LockResource(HGLOBAL loaded) {
    // LoadResource already returns the address of the bytes, so there is nothing left to do here.
    return loaded;
}

BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (machine::failsByInjection(machine::FaultPoint::LoadStringW)) {
        return 0;
    }
    if (buffer == nullptr || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Emptied before the lookups, so that a later failure leaves a terminated string. With
    // bufferMax 0 the buffer is room for a pointer and is left alone.
    if (bufferMax > 0) {
        buffer[0] = u'\0';
    }
    // String ids are 16 bits; a larger one would name another id's block.
    if (id > kLargestStringId) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Id 35 lies in block 35 / 16 + 1 = 3, at slot 35 % 16 = 3. The largest id gives block 4096,
    // so the cast to WORD loses nothing.
    const WORD blockId = static_cast<WORD>((id / kStringsPerBlock) + 1);
    const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(blockId), RT_STRING());
    const HGLOBAL block = found != nullptr ? LoadResource(instance, found) : nullptr;
    if (block == nullptr) {
        return 0;
    }
    const BYTE* units = nullptr;
    WORD length = 0;
    if (!findString(reinterpret_cast<const BYTE*>(block), SizeofResource(instance, found),
                    id % kStringsPerBlock, units, length)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (bufferMax == 0) {
        // The pointer form hands out the resource's own units, which must be
        // aligned as text; a damaged module with odd offsets gets no pointer.
        if (reinterpret_cast<std::uintptr_t>(units) % alignof(WCHAR) != 0) {
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        const auto* text = reinterpret_cast<const WCHAR*>(units);
        // A whole pointer is written although bufferMax is 0, so the caller must supply that much
        // room. Copying its bytes asks no pointer alignment of buffer.
        std::memcpy(buffer, &text, sizeof text);
        return length;
    }
    // One place is kept for the NUL: a string of 10 units with bufferMax 4 gives 3 units and
    // returns 3.
    const int copied = length < bufferMax ? length : bufferMax - 1;
    std::memcpy(buffer, units, static_cast<std::size_t>(copied) * sizeof(WCHAR));
    buffer[copied] = u'\0';
    return copied;
}

} // namespace win
