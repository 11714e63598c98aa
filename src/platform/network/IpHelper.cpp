/*
 * Answers an adapter query by taking one snapshot of the host's interfaces and laying it out as
 * linked records inside a single caller buffer. The layout routine runs twice over that snapshot:
 * first with a null base, which only adds up the bytes, then with the caller's buffer, once it has
 * proved large enough. Both passes must make the same placements in the same order, or the
 * measured size no longer bounds what is written. Failures come back as the return value, and no
 * exception leaves the entry point.
 */
#include "platform/network/IpHelper.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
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
using SystemResolver::Family;

// Places items one after another, each on its own alignment. Without a base
// it only measures, so one routine both sizes and fills the buffer.
class Placer {
public:
    // Alignment is computed on the offset and not on the address, so the placed pointers are
    // aligned only if base itself is aligned for the strictest record type.
    explicit Placer(BYTE* base) noexcept : base_(base) {}
    template <class T>
    T* place(std::size_t count = 1) noexcept {
        // Rounds the offset up to a multiple of T's alignment. After a 3-byte name at offset 0, a
        // two-byte WCHAR gives (3 + 1) / 2 * 2 = 4, so one byte of padding is counted in both
        // passes.
        offset_ = (offset_ + alignof(T) - 1) / alignof(T) * alignof(T);
        T* at = base_ != nullptr ? reinterpret_cast<T*>(base_ + offset_) : nullptr;
        offset_ += sizeof(T) * count;
        return at;
    }
    std::size_t size() const noexcept { return offset_; }

private:
    BYTE* base_;
    std::size_t offset_ = 0;
};

// Expects a family that is already validated: any value other than AF_UNSPEC and AF_INET selects
// the IPv6 addresses.
bool wanted(const InterfaceAddress& address, ULONG family) noexcept {
    const bool isV4 = address.address.family == Family::IPv4;
    return family == AF_UNSPEC || (family == AF_INET) == isV4;
}

// Reserves the socket address in both passes. While measuring, the returned pointer is null but
// the length is already the real one. The port is copied without swapping, so it keeps the byte
// order it arrived in.
SOCKET_ADDRESS placeSocketAddress(Placer& placer, const SystemResolver::Address& address) {
    if (address.family == Family::IPv4) {
        auto* in = placer.place<SOCKADDR_IN>();
        if (in != nullptr) {
            *in = SOCKADDR_IN{};
            in->sin_family = AF_INET;
            in->sin_port = address.port;
            std::memcpy(in->sin_addr.s_b, address.bytes.data(), 4);
        }
        return {reinterpret_cast<SOCKADDR*>(in), static_cast<INT>(sizeof(SOCKADDR_IN))};
    }
    auto* in6 = placer.place<SOCKADDR_IN6>();
    if (in6 != nullptr) {
        *in6 = SOCKADDR_IN6{};
        in6->sin6_family = AF_INET6;
        in6->sin6_port = address.port;
        in6->sin6_flowinfo = address.flowInfo;
        in6->sin6_scope_id = address.scopeId;
        std::memcpy(in6->sin6_addr.Byte, address.bytes.data(), 16);
    }
    return {reinterpret_cast<SOCKADDR*>(in6), static_cast<INT>(sizeof(SOCKADDR_IN6))};
}

// The network an address lies in: its bits beyond the prefix cleared.
SystemResolver::Address networkOf(const InterfaceAddress& address) noexcept {
    SystemResolver::Address network = address.address;
    network.port = 0;
    const std::size_t bytes = network.family == Family::IPv4 ? 4 : 16;
    for (std::size_t i = 0; i < bytes; ++i) {
        const int keep =
            std::clamp(static_cast<int>(address.prefixLength) - static_cast<int>(i * 8), 0, 8);
        network.bytes[i] &= static_cast<std::uint8_t>(0xFF00u >> keep);
    }
    return network;
}

WCHAR* placeWide(Placer& placer, const std::string& text) {
    // Interface names are ASCII on Linux; any other byte is kept as its value.
    WCHAR* at = placer.place<WCHAR>(text.size() + 1);
    if (at != nullptr) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Going through unsigned char prevents sign extension where char is signed: byte 0xC3
            // becomes 0x00C3 and not 0xFFC3.
            at[i] = static_cast<unsigned char>(text[i]);
        }
        at[text.size()] = u'\0';
    }
    return at;
}

// Appends to a singly linked list in constant time, keeping the order of the calls. A null record,
// as the measuring pass produces, leaves the list untouched.
template <class Record>
void link(Record*& first, Record*& last, Record* added) noexcept {
    if (added == nullptr) {
        return;
    }
    added->Next = nullptr;
    (last != nullptr ? last->Next : first) = added;
    last = added;
}

// An adapter without an address of the wanted family keeps a null FirstUnicastAddress. record is
// null while measuring and is dereferenced only when unicast is non-null, which happens in the
// writing pass alone.
void placeUnicast(Placer& placer, const Interface& adapter, ULONG family,
                  IP_ADAPTER_ADDRESSES* record) {
    IP_ADAPTER_UNICAST_ADDRESS* last = nullptr;
    for (const InterfaceAddress& address : adapter.unicast) {
        if (!wanted(address, family)) {
            continue;
        }
        auto* unicast = placer.place<IP_ADAPTER_UNICAST_ADDRESS>();
        const SOCKET_ADDRESS socketAddress = placeSocketAddress(placer, address.address);
        if (unicast != nullptr) {
            *unicast = IP_ADAPTER_UNICAST_ADDRESS{};
            unicast->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
            unicast->Address = socketAddress;
            // The interface snapshot carries no lifetimes, so all three get the largest value a
            // ULONG holds.
            unicast->ValidLifetime = std::numeric_limits<ULONG>::max();
            unicast->PreferredLifetime = std::numeric_limits<ULONG>::max();
            unicast->LeaseLifetime = std::numeric_limits<ULONG>::max();
            unicast->OnLinkPrefixLength = address.prefixLength;
            link(record->FirstUnicastAddress, last, unicast);
        }
    }
}

void placePrefixes(Placer& placer, const Interface& adapter, ULONG family,
                   IP_ADAPTER_ADDRESSES* record) {
    IP_ADAPTER_PREFIX* last = nullptr;
    for (const InterfaceAddress& address : adapter.unicast) {
        if (!wanted(address, family)) {
            continue;
        }
        auto* prefix = placer.place<IP_ADAPTER_PREFIX>();
        const SOCKET_ADDRESS socketAddress = placeSocketAddress(placer, networkOf(address));
        if (prefix != nullptr) {
            *prefix = IP_ADAPTER_PREFIX{};
            prefix->Length = sizeof(IP_ADAPTER_PREFIX);
            prefix->Address = socketAddress;
            prefix->PrefixLength = address.prefixLength;
            link(record->FirstPrefix, last, prefix);
        }
    }
}

// Resets the whole record, list heads included, so it has to run before the unicast and prefix
// records are linked to it.
void fillAdapter(const Interface& adapter, IP_ADAPTER_ADDRESSES& record) noexcept {
    record = IP_ADAPTER_ADDRESSES{};
    record.Length = sizeof(IP_ADAPTER_ADDRESSES);
    // Linux numbers an interface once for both families, so the same index goes into both fields.
    record.IfIndex = adapter.index;
    record.Ipv6IfIndex = adapter.index;
    record.Mtu = adapter.mtu;
    record.IfType = adapter.loopback ? IF_TYPE_SOFTWARE_LOOPBACK : IF_TYPE_ETHERNET_CSMACD;
    record.OperStatus = adapter.up ? IfOperStatusUp : IfOperStatusDown;
    // The length is capped at the size of the record's array, which bounds the copy that follows.
    // An adapter without a hardware address gets length 0 and zero bytes.
    record.PhysicalAddressLength = static_cast<ULONG>(
        std::min<std::size_t>(adapter.hardware.size(), MAX_ADAPTER_ADDRESS_LENGTH));
    std::copy_n(adapter.hardware.begin(), record.PhysicalAddressLength, record.PhysicalAddress);
}

// Sizes the list (base null) or writes it; the bytes it takes.
std::size_t pack(const std::vector<Interface>& adapters, ULONG family, ULONG flags, BYTE* base) {
    Placer placer(base);
    IP_ADAPTER_ADDRESSES* last = nullptr;
    IP_ADAPTER_ADDRESSES* first = nullptr;
    for (const Interface& adapter : adapters) {
        auto* record = placer.place<IP_ADAPTER_ADDRESSES>();
        if (record != nullptr) {
            fillAdapter(adapter, *record);
        }
        if ((flags & GAA_FLAG_SKIP_UNICAST) == 0) {
            placeUnicast(placer, adapter, family, record);
        }
        if ((flags & GAA_FLAG_INCLUDE_PREFIX) != 0) {
            placePrefixes(placer, adapter, family, record);
        }
        // The texts are placed whether or not a record exists, because the measuring pass must
        // count their bytes too.
        char* name = placer.place<char>(adapter.name.size() + 1);
        WCHAR* suffix = placeWide(placer, "");
        WCHAR* description = placeWide(placer, adapter.name);
        WCHAR* friendly =
            placeWide(placer, (flags & GAA_FLAG_SKIP_FRIENDLY_NAME) != 0 ? "" : adapter.name);
        if (record != nullptr) {
            // The extra byte copies the terminator that c_str() guarantees, matching the size() +
            // 1 characters placed above.
            std::memcpy(name, adapter.name.c_str(), adapter.name.size() + 1);
            record->AdapterName = name;
            record->DnsSuffix = suffix;
            record->Description = description;
            record->FriendlyName = friendly;
            link(first, last, record);
        }
    }
    return placer.size();
}

} // namespace

ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* reserved,
                           IP_ADAPTER_ADDRESSES* addresses, ULONG* size) noexcept {
    // An injected failure is taken before the arguments are checked, so it is returned even for a
    // call that would otherwise be rejected.
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::GetAdaptersAddresses);
        injected != 0) {
        return injected;
    }
    if (size == nullptr || reserved != nullptr ||
        (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        std::vector<Interface> adapters;
        int errorNumber = 0;
        if (!LinuxInterfaces::list(adapters, errorNumber)) {
            return translateErrno(errorNumber);
        }
        if (adapters.empty()) {
            return ERROR_NO_DATA;
        }
        // Measuring and writing share this one snapshot, so an interface that appears in between
        // cannot make the list outgrow the checked size. A caller's sizing call and its later
        // filling call take separate snapshots, so the second may again report an overflow.
        const std::size_t needed = pack(adapters, family, flags, nullptr);
        // A larger size could not be reported through the ULONG without being cut short.
        if (needed > std::numeric_limits<ULONG>::max()) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        // On overflow only *size is written and the buffer stays untouched. On success *size keeps
        // the caller's value.
        if (addresses == nullptr || *size < needed) {
            *size = static_cast<ULONG>(needed);
            return ERROR_BUFFER_OVERFLOW;
        }
        pack(adapters, family, flags, reinterpret_cast<BYTE*>(addresses));
        return ERROR_SUCCESS;
    } catch (...) {
        // The vectors and strings allocate, and an exception escaping this noexcept function would
        // end the process.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win
