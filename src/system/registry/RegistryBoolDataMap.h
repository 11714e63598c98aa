// RegistryBoolDataMap: the RegistryDataMap of a bool variable as REG_BINARY, one byte; loads the
// first byte not 0. An entry of another type leaves the variable unchanged.
#pragma once

#include "CorvaneExport.h"
#include "system/registry/RegistryDataMap.h"

class KELVO_API RegistryBoolDataMap final : public RegistryDataMap {
public:
    RegistryBoolDataMap(const CXString& name, win::value_entW* entry, bool* variable)
        : RegistryDataMap(name, entry), variable_(variable) {}
    void StoreValue(RegistryKey& key) override;
    void LoadValue() override;

private:
    bool* variable_;
};
