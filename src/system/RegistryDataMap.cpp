/*
 * Ties variables of the program to named registry values, one class for each value type.
 * StoreValue writes the variable through the given key, while LoadValue takes no key and decodes
 * the entry that entry_ points to, so that must be set first. Without an entry, or with one of
 * another type, the variable keeps its value, which lets a default set beforehand survive.
 */
#include "system/RegistryDataMap.h"

#include "system/RegistryKey.h"
#include "values/ByteBuffer.h"

#include <cstring>
#include <string>

RegistryDataMap::~RegistryDataMap() = default;

void RegistryDataMap::Dump(DumpArgs) const {}

// The type must match exactly; nothing is converted, so a string map refuses REG_EXPAND_SZ. Null
// means no usable entry, while an empty entry gives a pointer with length 0.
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

void RegistryLongDataMap::StoreValue(RegistryKey& key) {
    key.SetLongValue(name_, *variable_);
}

void RegistryLongDataMap::LoadValue() {
    unsigned int length = 0;
    const unsigned char* bytes = acceptedBytes(win::REG_DWORD, length);
    if (bytes != nullptr) {
        const ByteBuffer copy(bytes, length);
        const unsigned char* cursor = copy.data();
        *variable_ = ByteBuffer::WalkBufferToGetLong(cursor, length);
    }
}

void RegistryLong64DataMap::StoreValue(RegistryKey& key) {
    key.SetLong64Value(name_, *variable_);
}

void RegistryLong64DataMap::LoadValue() {
    unsigned int length = 0;
    const unsigned char* bytes = acceptedBytes(win::REG_QWORD, length);
    if (bytes != nullptr) {
        const ByteBuffer copy(bytes, length);
        const unsigned char* cursor = copy.data();
        *variable_ = ByteBuffer::WalkBufferToGetLong64(cursor, length);
    }
}

void RegistryStringDataMap::StoreValue(RegistryKey& key) {
    key.SetStringValue(name_, *variable_);
}

// An empty entry of the right type does set the variable, to an empty string.
void RegistryStringDataMap::LoadValue() {
    unsigned int length = 0;
    const unsigned char* bytes = acceptedBytes(win::REG_SZ, length);
    if (bytes == nullptr) {
        return;
    }
    std::u16string text;
    // Joins byte pairs low byte first: 0x41 0x00 becomes 0x0041, the letter A. The bound drops an
    // odd last byte, and the loop needs no terminator, which REG_SZ data may lack.
    for (unsigned int i = 0; i + 1 < length; i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\0') {
            break;
        }
        text.push_back(unit);
    }
    *variable_ = text.empty() ? CXString() : CXString(text.data(), static_cast<int>(text.size()));
}
