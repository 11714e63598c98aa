// The machine's WSD network devices, for test harnesses: a device joins the
// registry where Windows keeps it once the WSD provider has found it (HKLM
// "SYSTEM\CurrentControlSet\Enum\SWD\DAFWSDProvider\urn:uuid:<id>", with its
// "LocationInformation" and its Plug and Play properties under "Properties"),
// and Function Discovery's Plug and Play provider (platform/com/
// FunctionDiscovery.h) answers it as a function instance. The faults of the
// instances' property stores are set here; Execute's are armed through the
// fault point FunctionInstanceCollectionQueryExecute (FaultInjection.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace win::machine {

// A text property of a device: absent, one text (VT_LPWSTR), or a list of
// texts (VT_VECTOR | VT_LPWSTR, possibly empty).
struct WsdDeviceProperty {
    enum class Form { Absent, Text, TextList };
    Form form = Form::Absent;
    std::vector<std::u16string> texts{};

    static WsdDeviceProperty text(std::u16string value) { return {Form::Text, {std::move(value)}}; }
    static WsdDeviceProperty list(std::vector<std::u16string> values) {
        return {Form::TextList, std::move(values)};
    }
};

struct WsdDevice {
    // The device's UUID as its WSD port's "Printer UUID" names it after
    // "urn:uuid:"; the function instance's PKEY_PnpDeviceIdentifier is
    // "URN:UUID:<id>" in upper case.
    std::u16string id{};
    WsdDeviceProperty ipAddress{};          // PKEY_PNPX_IpAddress
    WsdDeviceProperty transportAddresses{}; // PKEY_PNPX_XAddrs
    std::u16string locationUrl{};           // "LocationInformation"; empty: none
};

// 0, ERROR_ALREADY_EXISTS for an id taken (without regard to case),
// ERROR_INVALID_PARAMETER for an empty id or one holding "\", or the
// registry's error.
KELVO_API DWORD addWsdDevice(const WsdDevice& device);

enum class PropertyStoreCall { GetAt, GetValue };

// From now on, in the calling process, every property store of a function
// instance answers call with error for the property at index (0 the first;
// GetValue counts the property of the key asked for) and leaves the key or
// value untouched. An error of 0 (S_OK) removes the fault.
KELVO_API void failPropertyStoreCallAt(PropertyStoreCall call, DWORD index, HRESULT error) noexcept;

// Sets such a fault for the lifetime of the object.
class ScopedPropertyStoreFailure {
public:
    ScopedPropertyStoreFailure(PropertyStoreCall call, DWORD index, HRESULT error) : call_(call) {
        failPropertyStoreCallAt(call, index, error);
    }
    ~ScopedPropertyStoreFailure() { failPropertyStoreCallAt(call_, 0, 0); }
    ScopedPropertyStoreFailure(const ScopedPropertyStoreFailure&) = delete;
    ScopedPropertyStoreFailure& operator=(const ScopedPropertyStoreFailure&) = delete;

private:
    PropertyStoreCall call_;
};

// The threads that report an asynchronous query's instances to its sink
// (see IFunctionInstanceCollectionQuery::Execute) wait, while held, before
// they report: at most 10 s, so a harness that forgets to let go cannot hang
// the process.
KELVO_API void holdFunctionDiscoveryNotifications(bool held) noexcept;
// Waits at most milliseconds until no such thread runs any more; whether
// none does.
KELVO_API bool waitForFunctionDiscoveryNotifications(DWORD milliseconds) noexcept;

} // namespace win::machine
