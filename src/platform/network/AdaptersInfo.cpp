/*
 * Answers GetAdaptersInfo in one pass: list the Linux interfaces, keep those that qualify, work
 * out the bytes needed, and fill the caller's buffer only if it is large enough. The intermediate
 * lists hold pointers into the interface vector, so that vector must outlive them and stay
 * unchanged. sizeOf and pack describe the same layout and have to be changed together. Nothing is
 * cached, so two calls can see different adapters.
 */
#include "platform/network/AdaptersInfo.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/machine/FaultInjection.h"
#include "platform/network/AddressTexts.h"
#include "platform/network/IpHelper.h"
#include "platform/network/LinuxInterfaces.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace win {
namespace {

using LinuxInterfaces::Interface;
using LinuxInterfaces::InterfaceAddress;

bool isIPv4(const InterfaceAddress& address) noexcept {
    return address.address.family == SystemResolver::Family::IPv4;
}

// The pointers refer to elements of adapter.unicast and are valid only as long as that vector is
// neither changed nor destroyed.
std::vector<const InterfaceAddress*> ipv4AddressesOf(const Interface& adapter) {
    std::vector<const InterfaceAddress*> addresses;
    for (const InterfaceAddress& address : adapter.unicast) {
        if (isIPv4(address)) {
            addresses.push_back(&address);
        }
    }
    return addresses;
}

template <std::size_t N>
void copyText(char (&to)[N], const std::string& text) noexcept {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

std::string maskText(std::uint8_t prefixLength) {
    BYTE mask[4] = {};
    for (int i = 0; i < 4; ++i) {
        const int keep = std::clamp(static_cast<int>(prefixLength) - i * 8, 0, 8);
        mask[i] = static_cast<BYTE>(0xFF00u >> keep);
    }
    return AddressTexts::ipv4Text(mask);
}

void fillAddress(IP_ADDR_STRING& record, const InterfaceAddress* address, DWORD index) {
    record = IP_ADDR_STRING{};
    copyText(record.IpAddress.String, address != nullptr
                                          ? AddressTexts::ipv4Text(address->address.bytes.data())
                                          : std::string("0.0.0.0"));
    copyText(record.IpMask.String,
             address != nullptr ? maskText(address->prefixLength) : std::string("0.0.0.0"));
    record.Context = index;
}

void fillAdapter(IP_ADAPTER_INFO& record, const Interface& adapter) {
    // Fields not set below, such as DhcpEnabled, HaveWins and the lease times, stay zero.
    // IpAddressList and Next are left to pack.
    std::memset(&record, 0, sizeof record);
    record.ComboIndex = adapter.index;
    copyText(record.AdapterName, adapter.name);
    copyText(record.Description, adapter.name);
    // Cut to the size of Address before the copy; a longer hardware address would otherwise
    // overrun the array.
    record.AddressLength = static_cast<UINT>(
        std::min<std::size_t>(adapter.hardware.size(), MAX_ADAPTER_INFO_ADDRESS_LENGTH));
    std::copy_n(adapter.hardware.begin(), record.AddressLength, record.Address);
    record.Index = adapter.index;
    record.Type = MIB_IF_TYPE_ETHERNET;
    for (IP_ADDR_STRING* unknown : {&record.GatewayList, &record.DhcpServer,
                                    &record.PrimaryWinsServer, &record.SecondaryWinsServer}) {
        fillAddress(*unknown, nullptr, 0);
    }
}

// An adapter with its IPv4 addresses, of which listedAdapters guarantees at least one. sizeOf and
// pack both depend on that.
struct Listed {
    const Interface* adapter;
    std::vector<const InterfaceAddress*> addresses;
};

std::vector<Listed> listedAdapters(const std::vector<Interface>& interfaces) {
    std::vector<Listed> listed;
    for (const Interface& adapter : interfaces) {
        std::vector<const InterfaceAddress*> addresses = ipv4AddressesOf(adapter);
        if (!adapter.loopback && !addresses.empty()) {
            listed.push_back({&adapter, std::move(addresses)});
        }
    }
    return listed;
}

std::size_t sizeOf(const std::vector<Listed>& listed) noexcept {
    std::size_t size = listed.size() * sizeof(IP_ADAPTER_INFO);
    for (const Listed& item : listed) {
        // The first address sits inside the adapter's own record, so only the others take extra
        // space. Two adapters with one and three addresses need 2 * 704 + 2 * 48 = 1504 bytes. An
        // empty list would wrap the subtraction.
        size += (item.addresses.size() - 1) * sizeof(IP_ADDR_STRING);
    }
    return size;
}

// The buffer must hold at least sizeOf(listed) bytes. The links are absolute pointers into it, so
// a bytewise copy elsewhere would still point at the original.
void pack(const std::vector<Listed>& listed, BYTE* base) {
    auto* records = reinterpret_cast<IP_ADAPTER_INFO*>(base);
    // Shared by all adapters: the pointer moves on through the tail of the buffer and is not reset
    // between them.
    auto* extra = reinterpret_cast<IP_ADDR_STRING*>(records + listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        IP_ADAPTER_INFO& record = records[i];
        const Listed& item = listed[i];
        fillAdapter(record, *item.adapter);
        record.Next = i + 1 < listed.size() ? &records[i + 1] : nullptr;
        IP_ADDR_STRING* last = &record.IpAddressList;
        fillAddress(*last, item.addresses.front(), item.adapter->index);
        for (std::size_t j = 1; j < item.addresses.size(); ++j) {
            fillAddress(*extra, item.addresses[j], item.adapter->index);
            last->Next = extra;
            last = extra++;
        }
    }
}

} // namespace

ULONG GetAdaptersInfo(IP_ADAPTER_INFO* adapters, ULONG* size) noexcept {
    // An armed fault is answered before the arguments are looked at, even with a null size.
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::GetAdaptersInfo);
        injected != 0) {
        return injected;
    }
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        std::vector<Interface> interfaces;
        int errorNumber = 0;
        if (!LinuxInterfaces::list(interfaces, errorNumber)) {
            return translateErrno(errorNumber);
        }
        const std::vector<Listed> listed = listedAdapters(interfaces);
        // Checked before the buffer, so a host without adapters gives ERROR_NO_DATA to a size
        // query too, and *size is left alone.
        if (listed.empty()) {
            return ERROR_NO_DATA;
        }
        const std::size_t needed = sizeOf(listed);
        if (needed > std::numeric_limits<ULONG>::max()) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        // The usual first call passes a null buffer to learn the size. As the list is read anew
        // each time, the second call can overflow again if addresses were added in between.
        if (adapters == nullptr || *size < needed) {
            *size = static_cast<ULONG>(needed);
            return ERROR_BUFFER_OVERFLOW;
        }
        pack(listed, reinterpret_cast<BYTE*>(adapters));
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win
