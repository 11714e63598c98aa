// RegistryLong64DataMap: the RegistryDataMap of an int64_t variable as REG_QWORD, 8 bytes LSB
// first. An entry of another type leaves the variable unchanged.
#pragma once

#include "CorvaneExport.h"
#include "system/registry/RegistryDataMap.h"

#include <cstdint>

class KELVO_API RegistryLong64DataMap final : public RegistryDataMap {
public:
    RegistryLong64DataMap(const CXString& name, win::value_entW* entry, std::int64_t* variable)
        : RegistryDataMap(name, entry), variable_(variable) {}
    void StoreValue(RegistryKey& key) override;
    void LoadValue() override;

private:
    std::int64_t* variable_;
};
