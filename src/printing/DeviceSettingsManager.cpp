/*
 * Moves a settings list between one printer-data value and a cache that is filled on first use. A
 * read fetches the bytes, records their CRC, unwraps the persistent state and picks out the
 * data-model name space; a save builds the same layers in the other direction. Reads are const, so
 * the cache and the checksum are mutable state behind them.
 */
#include "printing/DeviceSettingsManager.h"

#include "attributes/AttributeBytesNameSpaces.h"
#include "attributes/PersistentAttributes.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/Registry.h"
#include "printing/Printer.h"
#include "values/Crc32.h"
#include "values/DriverVersion.h"

namespace {

constexpr const win::WCHAR* kSettingsValue = u"KlvDeviceSettings";
constexpr const win::WCHAR* kSettingsCrcValue = u"KlvDeviceSettingsCrc";

} // namespace

DeviceSettingsManager::DeviceSettingsManager(Printer& printer) : printer_(printer) {}

// The list is copied deeply, so edits made through one manager's cache do not show in the other;
// the printer itself is shared. An empty cache stays empty, and the copy then reads the store on
// its own first use.
DeviceSettingsManager::DeviceSettingsManager(const DeviceSettingsManager& other)
    : AttributeBytesReader(other), printer_(other.printer_),
      settings_(other.settings_ ? std::make_unique<AttributeBytesIndexedList>(*other.settings_)
                                : nullptr),
      checksumValid_(other.checksumValid_), checksum_(other.checksum_) {}

DeviceSettingsManager::~DeviceSettingsManager() = default;

const AttributeBytesIndexedList& DeviceSettingsManager::GetAttributeBytesIndexedListRef() const {
    if (!settings_) {
        // Cached before the read, so a stored value that raises leaves the
        // empty list, and later calls do not read again.
        settings_ = std::make_unique<AttributeBytesIndexedList>();
        AttributeBytesRawList stored;
        // A missing value is no error here: the new list simply stays empty and cached.
        if (GetDeviceSettingsRawListForDataModel(stored)) {
            settings_->ImportFromRawList(stored);
        }
    }
    return *settings_;
}

AttributeBytesIndexedList& DeviceSettingsManager::GetAttributeBytesIndexedListRef() {
    // The const form fills the cache, so the pointer is set before it is dereferenced below.
    // Callers edit the cached list itself, and SaveUpdatedAttributeBytesIndexedList stores those
    // edits.
    static_cast<const DeviceSettingsManager&>(*this).GetAttributeBytesIndexedListRef();
    return *settings_;
}

void DeviceSettingsManager::Dump(DumpArgs) const {}

bool DeviceSettingsManager::GetDeviceSettingsRawListForDataModel(AttributeBytesRawList& out) const {
    ByteBuffer state;
    win::DWORD type = 0;
    if (!printer_.GetPrinterDataW(kSettingsValue, state, type)) {
        // Otherwise the checksum of an earlier read would pass for that of a value that can no
        // longer be read.
        ForgetStoredChecksum();
        return false;
    }
    // Recorded before the import, so it stays valid even when the bytes turn out not to be
    // importable.
    checksum_ = Crc32::GetCrc(state.data(), state.getDword());
    checksumValid_ = true;
    PersistentAttributes persistent;
    DriverVersion creatorVersion;
    persistent.ImportPersistentAttributesState(state, creatorVersion, false, true);
    // Collected in a local list first, so an exception on the way leaves out as it was.
    AttributeBytesRawList settings;
    persistent.GetAttributeBytesListForNameSpace(
        PersistentAttributes::GetDataModelDocPropNameSpaceId(), settings);
    out = settings;
    return true;
}

// Nothing is unpacked and the cached list is not touched, so bytes the import would refuse are
// still returned.
bool DeviceSettingsManager::GetDeviceSettingsDataFromStorage(ByteBuffer& data,
                                                             win::DWORD& checksum) const {
    win::DWORD type = 0;
    if (!printer_.GetPrinterDataW(kSettingsValue, data, type)) {
        data.clear();
        ForgetStoredChecksum();
        checksum = 0;
        return false;
    }
    checksum_ = Crc32::GetCrc(data.data(), data.getDword());
    checksumValid_ = true;
    checksum = checksum_;
    return true;
}

void DeviceSettingsManager::SaveUpdatedAttributeBytesIndexedList() {
    if (!settings_) {
        return;
    }
    AttributeBytesRawList settings;
    settings.ImportFromIndexedList(*settings_);
    SaveDeviceSettingsRawList(settings);
}

void DeviceSettingsManager::SaveUpdatedDeviceSettingsFromDataModel(
    const AttributeBytesRawList& settings) {
    // The next access reads the store again and so sees what was really kept, even if the write
    // below fails.
    settings_.reset();
    SaveDeviceSettingsRawList(settings);
}

bool DeviceSettingsManager::GetDeviceSettingsCrcOnly(win::DWORD& checksum) const {
    ByteBuffer bytes;
    win::DWORD type = 0;
    if (!printer_.GetPrinterDataW(kSettingsCrcValue, bytes, type) || bytes.size() < 4) {
        return false;
    }
    // Bytes 78 56 34 12 give 0x12345678. Each byte is widened before its shift, because a top byte
    // of 0x80 or more would not fit a signed int.
    checksum = static_cast<win::DWORD>(bytes[0]) | static_cast<win::DWORD>(bytes[1]) << 8 |
               static_cast<win::DWORD>(bytes[2]) << 16 | static_cast<win::DWORD>(bytes[3]) << 24;
    return true;
}

void DeviceSettingsManager::SaveDeviceSettingsRawList(const AttributeBytesRawList& settings) {
    AttributeBytesNameSpaces groups;
    groups.SetNameSpaceAttributes(PersistentAttributes::GetDataModelDocPropNameSpaceId(), settings);
    PersistentAttributes persistent;
    persistent.SetAttributeBytesNameSpaces(groups);
    // The recorded checksum stays that of the last read.
    WriteDeviceSettingsDataToStorage(persistent.GetPersistentAttributesState());
}

void DeviceSettingsManager::WriteDeviceSettingsDataToStorage(const ByteBuffer& data) const {
    // Through the skipping writer; it leaves the status as the last error.
    printer_.SetPrinterDataW(kSettingsValue, win::REG_BINARY,
                             const_cast<unsigned char*>(data.data()), data.getDword());
}

// The flag is what tells "no checksum" from a real CRC that happens to be 0.
void DeviceSettingsManager::ForgetStoredChecksum() const noexcept {
    checksumValid_ = false;
    checksum_ = 0;
}
