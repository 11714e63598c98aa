// RegistryLongDataMap: the RegistryDataMap of a LONG variable as REG_DWORD, 4 bytes LSB first.
// An entry of another type leaves the variable unchanged.
#pragma once

#include "CorvaneExport.h"
#include "system/registry/RegistryDataMap.h"

class KELVO_API RegistryLongDataMap final : public RegistryDataMap {
public:
    RegistryLongDataMap(const CXString& name, win::value_entW* entry, win::LONG* variable)
        : RegistryDataMap(name, entry), variable_(variable) {}
    void StoreValue(RegistryKey& key) override;
    void LoadValue() override;

private:
    win::LONG* variable_;
};
