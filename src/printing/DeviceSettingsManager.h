// A queue's device settings (an attribute list of the driver's data model)
// kept in its printer data, with typed read access through
// AttributeBytesReader. The settings travel as one REG_BINARY value,
// "PrinterDriverData" / "KlvDeviceSettings": the list in the data-model
// name space of a name-space group, wrapped as a persistent-attributes state.
//
// The list is read on first use and cached until
// SaveUpdatedDeviceSettingsFromDataModel drops it; a read records the CRC-32
// of the stored bytes, which a save does not refresh, so a caller can tell
// whether the stored settings changed since. A stored value that is no
// current persistent-attributes state raises the import's exception (the
// empty list then stays cached). Writes raise nothing: their status is left
// as the last-error value, and unchanged bytes are not written again.
//
// Abstract: ReloadAttributeBytesIndexedList is left to the derived classes.
// A manager belongs to one thread; its printer must outlive it.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesRawList.h"
#include "attributes/AttributeBytesReader.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "values/ByteBuffer.h"

#include <memory>

class Printer;

class KELVO_API DeviceSettingsManager : public AttributeBytesReader {
public:
    explicit DeviceSettingsManager(Printer& printer);
    ~DeviceSettingsManager() override;
    DeviceSettingsManager& operator=(const DeviceSettingsManager&) = delete;

    // The settings list, read from the store on first use (both forms).
    const AttributeBytesIndexedList& GetAttributeBytesIndexedListRef() const override;
    AttributeBytesIndexedList& GetAttributeBytesIndexedListRef() override;
    virtual void Dump(DumpArgs arguments) const;

    // The stored settings unpacked into out: true, or false (out untouched)
    // when there is no stored value. Records the stored bytes' checksum.
    bool GetDeviceSettingsRawListForDataModel(AttributeBytesRawList& out) const;
    // The stored bytes as they are and their CRC-32, also recorded; false
    // with data emptied and checksum 0 when the value cannot be read.
    bool GetDeviceSettingsDataFromStorage(ByteBuffer& data, win::DWORD& checksum) const;
    // Stores the cached list, when one was read; the list stays cached.
    void SaveUpdatedAttributeBytesIndexedList();
    // Drops the cached list and stores the given one.
    void SaveUpdatedDeviceSettingsFromDataModel(const AttributeBytesRawList& settings);

protected:
    DeviceSettingsManager(const DeviceSettingsManager& other);

    // What the last read recorded of the stored bytes.
    bool HasValidStoredChecksum() const noexcept { return checksumValid_; }
    win::DWORD GetStoredChecksum() const noexcept { return checksum_; }

private:
    // The first 4 bytes of "KlvDeviceSettingsCrc" (little-endian), kept by
    // another writer beside the settings; false when it holds fewer.
    bool GetDeviceSettingsCrcOnly(win::DWORD& checksum) const;
    void SaveDeviceSettingsRawList(const AttributeBytesRawList& settings);
    void WriteDeviceSettingsDataToStorage(const ByteBuffer& data) const;
    void ForgetStoredChecksum() const noexcept;

    Printer& printer_;
    mutable std::unique_ptr<AttributeBytesIndexedList> settings_;
    mutable bool checksumValid_ = false;
    mutable win::DWORD checksum_ = 0;
};
