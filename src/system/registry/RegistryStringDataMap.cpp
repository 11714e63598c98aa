/*
 * Stores one string variable as a registry value and fills it again from the bytes read back.
 */
#include "system/registry/RegistryStringDataMap.h"

#include "system/registry/RegistryKey.h"

#include <string>

void RegistryStringDataMap::StoreValue(RegistryKey& key) {
    key.SetStringValue(name_, *variable_);
}

void RegistryStringDataMap::LoadValue() {
    unsigned int length = 0;
    const unsigned char* bytes = acceptedBytes(win::REG_SZ, length);
    if (bytes == nullptr) {
        return;
    }
    std::u16string text;
    for (unsigned int i = 0; i + 1 < length; i += 2) {
        // The units are little-endian, low byte first: 0x41 0x00 gives 0x0041, "A". The loop bound
        // drops an odd last byte.
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\0') {
            break;
        }
        text.push_back(unit);
    }
    *variable_ = text.empty() ? CXString() : CXString(text.data(), static_cast<int>(text.size()));
}
