// RegistryStringDataMap: the RegistryDataMap of a CXString variable as REG_SZ (its units and a
// NUL); loads the units up to the first NUL. An entry of another type leaves the variable
// unchanged.
#pragma once

#include "CorvaneExport.h"
#include "system/registry/RegistryDataMap.h"

class KELVO_API RegistryStringDataMap final : public RegistryDataMap {
public:
    RegistryStringDataMap(const CXString& name, win::value_entW* entry, CXString* variable)
        : RegistryDataMap(name, entry), variable_(variable) {}
    void StoreValue(RegistryKey& key) override;
    void LoadValue() override;

private:
    CXString* variable_;
};
