/*
 * Keeps three vectors in step, so that one index gives a value's name, its query entry and its
 * map. Adding a value extends all three; a load has the key fill the entries and the shared
 * buffer, then lets the maps decode them. Writing defaults goes through the same maps, one value
 * at a time.
 */
#include "system/registry/RegistryMultiValueOperations.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "system/registry/RegistryKey.h"

#include <memory>

RegistryMultiValueOperations::RegistryMultiValueOperations() {
    // The entries never move: the maps point into this block.
    entries_.reserve(kMaxValues);
    // Entries hold raw pointers to these names' text, so the names must stay in place too.
    names_.reserve(kMaxValues);
    maps_.reserve(kMaxValues);
}

RegistryMultiValueOperations::~RegistryMultiValueOperations() {
    // The maps are owned here through raw pointers; the variables they point to are not.
    for (RegistryDataMap* map : maps_) {
        delete map;
    }
}

// The map receives the address of the slot its entry is about to fill: with two entries present,
// that is index 2, where the next push_back lands.
template <class Map, class Variable>
void RegistryMultiValueOperations::add(const CXString& name, Variable* variable) {
    if (variable == nullptr) {
        return;
    }
    if (entries_.size() >= kMaxValues) {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "RegistryMultiValueOperations::Add"),
            "A batch of registry values holds at most %u values; %s was not added.",
            static_cast<unsigned>(kMaxValues), name);
    }
    // Made first, so that running out of memory leaves no half-added value.
    auto map = std::make_unique<Map>(name, entries_.data() + entries_.size(), variable);
    names_.push_back(name);
    entries_.push_back(win::value_entW{
        const_cast<win::LPWSTR>(static_cast<const win::WCHAR*>(names_.back())), 0, 0, 0});
    // Reserved capacity means this cannot reallocate and throw after release() has given up
    // ownership.
    maps_.push_back(map.release());
}

void RegistryMultiValueOperations::AddBoolValue(const CXString& name, bool* variable) {
    add<RegistryBoolDataMap>(name, variable);
}

void RegistryMultiValueOperations::AddLongValue(const CXString& name, win::LONG* variable) {
    add<RegistryLongDataMap>(name, variable);
}

void RegistryMultiValueOperations::AddLong64Value(const CXString& name, std::int64_t* variable) {
    add<RegistryLong64DataMap>(name, variable);
}

void RegistryMultiValueOperations::AddStringValue(const CXString& name, CXString* variable) {
    add<RegistryStringDataMap>(name, variable);
}

void RegistryMultiValueOperations::WriteMissingDefaults(RegistryKey& key) {
    for (RegistryDataMap* map : maps_) {
        // DoesValueExist answers false exactly for ERROR_FILE_NOT_FOUND.
        if (!key.DoesValueExist(map->GetValueName())) {
            // Stores the variable's current content, so this belongs before LoadValues, while the
            // variable still holds its default.
            map->StoreValue(key);
        }
    }
}

bool RegistryMultiValueOperations::LoadValues(const RegistryKey& key, bool throwOnError) {
    if (maps_.empty()) {
        return true;
    }
    if (!key.QueryMultipleValues(entries_, buffer_, throwOnError)) {
        return false;
    }
    for (RegistryDataMap* map : maps_) {
        map->LoadValue();
    }
    return true;
}

void RegistryMultiValueOperations::Dump(DumpArgs) const {}
