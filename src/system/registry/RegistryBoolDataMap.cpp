#include "system/registry/RegistryBoolDataMap.h"

#include "system/registry/RegistryKey.h"
#include "values/ByteBuffer.h"

void RegistryBoolDataMap::StoreValue(RegistryKey& key) {
    key.SetBooleanValue(name_, *variable_);
}

void RegistryBoolDataMap::LoadValue() {
    unsigned int length = 0;
    const unsigned char* bytes = acceptedBytes(win::REG_BINARY, length);
    if (bytes != nullptr) {
        // A copy of the bytes: the shared buffer is not this map's to walk.
        const ByteBuffer copy(bytes, length);
        const unsigned char* cursor = copy.data();
        *variable_ = ByteBuffer::WalkBufferToGetByte(cursor, length) != 0;
    }
}
