// RegistryDataMap binds one registry value to one variable of its user, for
// the batched reads of RegistryMultiValueOperations: StoreValue writes the
// variable under the map's name in the kind's fixed form, LoadValue sets the
// variable from the batch's filled entry. The four kinds differ only in the
// variable's type, the registry type they accept and the byte form:
//
//   map                     variable   writes / accepts   loads
//   RegistryBoolDataMap     bool       REG_BINARY, 1 byte  first byte not 0
//   RegistryLongDataMap     LONG       REG_DWORD, 4 bytes  4 bytes, LSB first
//   RegistryLong64DataMap   int64_t    REG_QWORD, 8 bytes  8 bytes, LSB first
//   RegistryStringDataMap   CXString   REG_SZ, units+NUL   units up to the first NUL
//
// An entry of another type leaves the variable unchanged. An integer entry
// shorter than its width throws CPExceptionNotEnoughBytesForDesiredDataType.
// The map never owns the variable.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/registry/Registry.h"
#include "text/CXString.h"

#include <cstdint>

class RegistryKey;

class KELVO_API RegistryDataMap {
public:
    virtual ~RegistryDataMap();
    virtual void StoreValue(RegistryKey& key) = 0;
    virtual void LoadValue() = 0;
    virtual void Dump(DumpArgs arguments) const;

    const CXString& GetValueName() const noexcept { return name_; }

protected:
    RegistryDataMap(const CXString& name, win::value_entW* entry) : name_(name), entry_(entry) {}
    // The entry's bytes when its type is accepted, else null (length 0).
    const unsigned char* acceptedBytes(win::DWORD acceptedType, unsigned int& length) const;

    CXString name_;
    win::value_entW* entry_;
};
