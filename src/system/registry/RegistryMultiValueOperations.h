// RegistryMultiValueOperations reads many values of one registry key with one
// request and puts each into its own variable. The user adds a value name and
// the address of a variable that holds the setting's default; LoadValues then
// fetches every value into one shared buffer and each map copies its value
// into its variable. The request fails as a whole when any value is missing,
// so a user that can write the key calls WriteMissingDefaults first.
//
// Every map points at its own entry in the entry vector, which therefore must
// never move: a batch holds at most kMaxValues values, and adding one more
// throws CPExceptionOutOfRange and adds nothing.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/registry/Registry.h"
#include "system/registry/RegistryBoolDataMap.h"
#include "system/registry/RegistryDataMap.h"
#include "system/registry/RegistryLong64DataMap.h"
#include "system/registry/RegistryLongDataMap.h"
#include "system/registry/RegistryStringDataMap.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <cstdint>
#include <vector>

class RegistryKey;

class KELVO_API RegistryMultiValueOperations final {
public:
    static constexpr std::size_t kMaxValues = 100;

    RegistryMultiValueOperations();
    ~RegistryMultiValueOperations();
    RegistryMultiValueOperations(const RegistryMultiValueOperations&) = delete;
    RegistryMultiValueOperations& operator=(const RegistryMultiValueOperations&) = delete;

    // A null variable adds nothing.
    void AddBoolValue(const CXString& name, bool* variable);
    void AddLongValue(const CXString& name, win::LONG* variable);
    void AddLong64Value(const CXString& name, std::int64_t* variable);
    void AddStringValue(const CXString& name, CXString* variable);

    // Writes each map's variable under its name when the value is missing
    // (RegQueryValueExW answers ERROR_FILE_NOT_FOUND); a refused write throws
    // CPExceptionRegistryRequest and stops there.
    void WriteMissingDefaults(RegistryKey& key);

    // The load: true with every variable set from the key, or false (or a
    // throw when throwOnError) with no variable changed. No maps: true.
    bool LoadValues(const RegistryKey& key, bool throwOnError);

    std::vector<win::value_entW>& GetEntries() noexcept { return entries_; }
    ByteBuffer& GetBuffer() noexcept { return buffer_; }
    const std::vector<RegistryDataMap*>& GetDataMaps() const noexcept { return maps_; }

    virtual void Dump(DumpArgs arguments) const;

private:
    template <class Map, class Variable>
    void add(const CXString& name, Variable* variable);

    ByteBuffer buffer_;
    std::vector<CXString> names_;
    std::vector<win::value_entW> entries_;
    std::vector<RegistryDataMap*> maps_;
};
