// The resources of one module: entries (type, name, language) that each name
// a run of bytes in the catalogue's storage. The storage is either owned (the
// bytes of a file read from disk) or borrowed from the image (this library's
// embedded resources). Once filled by a reader the catalogue does not change,
// so entry addresses stay valid while the catalogue lives; they serve as the
// HRSRC values of FindResourceW.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/resources/ByteView.h"
#include "platform/resources/ResourceName.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace win {

struct ResourceEntry {
    ResourceName type;
    ResourceName name;
    WORD language = 0;
    std::size_t offset = 0; // into the catalogue's storage
    DWORD size = 0;
};

class KELVO_API ResourceCatalogue {
public:
    ResourceCatalogue() noexcept = default;
    explicit ResourceCatalogue(std::vector<BYTE> ownedBytes) noexcept;
    // Bytes that outlive the catalogue (static data of the image).
    ResourceCatalogue(const BYTE* borrowedBytes, std::size_t size) noexcept;
    ResourceCatalogue(const ResourceCatalogue&) = delete;
    ResourceCatalogue& operator=(const ResourceCatalogue&) = delete;

    ByteView bytes() const noexcept { return ByteView(base_, size_); }

    // Adds an entry; false (nothing added) when its bytes do not lie inside
    // the storage. Readers add entries in the order the input lists them.
    bool add(ResourceEntry entry);

    // The entry of that type and name. With a language, exactly that language;
    // without one, the first present of: neutral, the process default, the
    // system default, English (United States), any English, the first listed.
    // Null when none; the reason is the error code Windows reports
    // (ERROR_RESOURCE_TYPE_NOT_FOUND, _NAME_ or _LANG_NOT_FOUND).
    const ResourceEntry* find(const ResourceName& type, const ResourceName& name,
                              std::optional<WORD> language, DWORD& reason) const;

    const BYTE* dataOf(const ResourceEntry& entry) const noexcept { return base_ + entry.offset; }
    // Whether a pointer is the address of one of this catalogue's entries.
    bool holdsEntry(const void* entry) const noexcept;

    std::size_t count() const noexcept { return entries_.size(); }
    const ResourceEntry& at(std::size_t index) const noexcept { return entries_[index]; }

private:
    std::vector<BYTE> owned_;
    const BYTE* base_ = nullptr;
    std::size_t size_ = 0;
    std::vector<ResourceEntry> entries_;
};

} // namespace win
