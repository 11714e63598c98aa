// The Plug and Play network devices of the machine as Function Discovery's
// provider reads them from the registry, and the layout both the reader and
// the harness's writer (WsdDeviceControl.cpp) keep: under
// HKLM "SYSTEM\CurrentControlSet\Enum\SWD\DAFWSDProvider" a key per device,
// "urn:uuid:<id>", whose "Properties\{<format id>}\<property id in four hex
// digits>" keys hold a property each as their unnamed value (REG_SZ for a
// text, REG_MULTI_SZ for a list of texts).
#pragma once

#include "platform/WinTypes.h"
#include "platform/com/PropVariant.h"

#include <string>
#include <vector>

namespace win::pnp {

inline constexpr const WCHAR* kWsdDevicesKey =
    u"SYSTEM\\CurrentControlSet\\Enum\\SWD\\DAFWSDProvider";

struct DeviceProperty {
    PROPERTYKEY key;
    bool isList; // VT_VECTOR | VT_LPWSTR, else VT_LPWSTR
    std::vector<std::u16string> texts;
};

// One device: its properties in the order its property store lists them.
struct DeviceRecord {
    std::vector<DeviceProperty> properties;
};

// The properties the provider knows, in the order a store lists them.
const std::vector<PROPERTYKEY>& knownProperties();

// The key of a property under a device's key: "Properties\{...}\XXXX".
std::u16string propertyKeyPath(const PROPERTYKEY& key);

// Every device of the directory; an unreadable directory reads as none.
std::vector<DeviceRecord> readDevices();

} // namespace win::pnp
