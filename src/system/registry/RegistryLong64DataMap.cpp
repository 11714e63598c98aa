/*
 * Moves one 64-bit setting between its variable and the registry: storing uses the key's typed
 * setter, loading decodes the bytes found through the batch entry.
 */
#include "system/registry/RegistryLong64DataMap.h"

#include "system/registry/RegistryKey.h"
#include "values/ByteBuffer.h"

void RegistryLong64DataMap::StoreValue(RegistryKey& key) {
    key.SetLong64Value(name_, *variable_);
}

void RegistryLong64DataMap::LoadValue() {
    unsigned int length = 0;
    const unsigned char* bytes = acceptedBytes(win::REG_QWORD, length);
    // Null leaves the variable's present value standing.
    if (bytes != nullptr) {
        const ByteBuffer copy(bytes, length);
        const unsigned char* cursor = copy.data();
        *variable_ = ByteBuffer::WalkBufferToGetLong64(cursor, length);
    }
}
