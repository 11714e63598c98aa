/*
 * Stores the resource entries of one module and looks them up by type, name and language. Readers
 * fill it through add, which refuses ranges outside the storage; find then hands out pointers into
 * the entry list, and holdsEntry recognises such pointers when they come back. Adding after a find
 * may move the list and leave those pointers dangling.
 */
#include "platform/resources/ResourceCatalogue.h"

#include "platform/WinError.h"
#include "platform/resources/ResourceTypes.h"

#include <array>
#include <functional>

namespace win {
namespace {

constexpr WORD kPrimaryLanguageMask = 0x3FF;

// The languages FindResourceW tries, in order, before taking the first listed.
constexpr std::array<WORD, 4> kPreferredLanguages{
    MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), 0x0400 /* process default */,
    0x0800 /* system default */, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};

} // namespace

// base_ and size_ are taken from owned_ after the move, which works because owned_ is declared
// first in the class; reordering the members would break it.
ResourceCatalogue::ResourceCatalogue(std::vector<BYTE> ownedBytes) noexcept
    : owned_(std::move(ownedBytes)), base_(owned_.data()), size_(owned_.size()) {}

ResourceCatalogue::ResourceCatalogue(const BYTE* borrowedBytes, std::size_t size) noexcept
    : base_(borrowedBytes), size_(borrowedBytes != nullptr ? size : 0) {}

bool ResourceCatalogue::add(ResourceEntry entry) {
    if (!bytes().holds(entry.offset, entry.size)) {
        return false;
    }
    entries_.push_back(std::move(entry));
    return true;
}

const ResourceEntry* ResourceCatalogue::find(const ResourceName& type, const ResourceName& name,
                                             std::optional<WORD> language, DWORD& reason) const {
    std::vector<const ResourceEntry*> named;
    bool typeSeen = false;
    for (const ResourceEntry& entry : entries_) {
        if (entry.type == type) {
            typeSeen = true;
            if (entry.name == name) {
                named.push_back(&entry);
            }
        }
    }
    if (named.empty()) {
        reason = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
        return nullptr;
    }
    const auto firstWhere = [&](const std::function<bool(WORD)>& accepts) -> const ResourceEntry* {
        for (const ResourceEntry* entry : named) {
            if (accepts(entry->language)) {
                return entry;
            }
        }
        return nullptr;
    };
    if (language.has_value()) {
        const ResourceEntry* exact = firstWhere([&](WORD l) { return l == *language; });
        if (exact == nullptr) {
            reason = ERROR_RESOURCE_LANG_NOT_FOUND;
        }
        return exact;
    }
    for (WORD preferred : kPreferredLanguages) {
        if (const ResourceEntry* entry = firstWhere([&](WORD l) { return l == preferred; })) {
            return entry;
        }
    }
    // Entries 0x0407 and 0x0809 match none of the four preferred values, but 0x0809 & 0x3FF is 9,
    // so the second is chosen although it is listed later.
    if (const ResourceEntry* english =
            firstWhere([](WORD l) { return (l & kPrimaryLanguageMask) == LANG_ENGLISH; })) {
        return english;
    }
    return named.front();
}

bool ResourceCatalogue::holdsEntry(const void* entry) const noexcept {
    if (entries_.empty()) {
        return false;
    }
    const auto* first = reinterpret_cast<const BYTE*>(entries_.data());
    const auto* candidate = static_cast<const BYTE*>(entry);
    // std::less orders unrelated pointers too, which a plain < does not promise; the candidate is
    // only compared, not read. The remainder test below then turns away addresses in the middle of
    // an entry.
    const std::less<const BYTE*> before;
    if (before(candidate, first) ||
        !before(candidate, first + entries_.size() * sizeof(ResourceEntry))) {
        return false;
    }
    return static_cast<std::size_t>(candidate - first) % sizeof(ResourceEntry) == 0;
}

} // namespace win
