/*
 * Moves one LONG setting between its variable and the registry: storing uses the key's typed
 * setter, loading decodes the bytes found through the batch entry.
 */
#include "system/registry/RegistryLongDataMap.h"

#include "system/registry/RegistryKey.h"
#include "values/ByteBuffer.h"

void RegistryLongDataMap::StoreValue(RegistryKey& key) {
    key.SetLongValue(name_, *variable_);
}

// Reads the entry, so the batch query must have filled it first.
void RegistryLongDataMap::LoadValue() {
    unsigned int length = 0;
    const unsigned char* bytes = acceptedBytes(win::REG_DWORD, length);
    if (bytes != nullptr) {
        const ByteBuffer copy(bytes, length);
        const unsigned char* cursor = copy.data();
        *variable_ = ByteBuffer::WalkBufferToGetLong(cursor, length);
    }
}
