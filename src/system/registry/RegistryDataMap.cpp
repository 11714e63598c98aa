#include "system/registry/RegistryDataMap.h"

RegistryDataMap::~RegistryDataMap() = default;

void RegistryDataMap::Dump(DumpArgs) const {}

const unsigned char* RegistryDataMap::acceptedBytes(win::DWORD acceptedType,
                                                    unsigned int& length) const {
    length = 0;
    if (entry_ == nullptr || entry_->ve_type != acceptedType) {
        return nullptr;
    }
    length = entry_->ve_valuelen;
    // A valid pointer even for an empty entry, so the walk readers can refuse it.
    static const unsigned char kNothing = 0;
    return length > 0 ? reinterpret_cast<const unsigned char*>(entry_->ve_valueptr) : &kNothing;
}
