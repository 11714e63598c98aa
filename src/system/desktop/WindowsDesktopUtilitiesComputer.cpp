/*
 * Asks Windows for the machine's names, network addresses and processor type. Both names go
 * through computerName, which receives the system call as a function pointer and yields UTF-8 or
 * an empty string. The combined list begins with the names and then walks the adapters within a
 * Winsock session opened and closed in the same call; if a network step fails, the names gathered
 * so far are still returned.
 */
#include "system/desktop/WindowsDesktopUtilities.h"

#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/SystemInformation.h"
#include "platform/network/IpHelper.h"
#include "platform/network/Winsock.h"
#include "text/CPStringUtils.h"

namespace {

constexpr win::DWORD kNameBufferSize = 260;
constexpr win::DWORD kAddressTextSize = 100;
// Skip anycast, multicast and DNS-server addresses; include the prefixes.
constexpr win::ULONG kAdapterFlags = 0x1E;

using NameQuery = win::BOOL (*)(win::LPWSTR buffer, win::DWORD* size);

std::string computerName(NameQuery query) {
    win::WCHAR buffer[kNameBufferSize] = {};
    win::DWORD size = kNameBufferSize;
    // On success size holds the characters without the NUL, so "PC01" gives 4 and the longest name
    // accepted has 259.
    if (!query(buffer, &size) || size >= kNameBufferSize) {
        return std::string();
    }
    return CPStringUtils::narrowToStdString(buffer, size);
}

// Fixes the name type, so that the call fits the NameQuery signature.
win::BOOL dnsHostName(win::LPWSTR buffer, win::DWORD* size) {
    return win::GetComputerNameExW(win::ComputerNameDnsHostname, buffer, size);
}

win::BOOL netBiosName(win::LPWSTR buffer, win::DWORD* size) {
    return win::GetComputerNameW(buffer, size);
}

// Every unicast address of every adapter, in list order.
void appendAddressTexts(const win::IP_ADAPTER_ADDRESSES* adapter, std::vector<std::string>& texts) {
    for (; adapter != nullptr; adapter = adapter->Next) {
        for (const win::IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
             unicast != nullptr; unicast = unicast->Next) {
            win::WCHAR text[kAddressTextSize] = {};
            win::DWORD length = kAddressTextSize;
            win::WSAAddressToStringW(unicast->Address.lpSockaddr,
                                     static_cast<win::DWORD>(unicast->Address.iSockaddrLength),
                                     nullptr, text, &length);
            // The reported length counts the NUL, which is left out; a failed
            // conversion leaves whatever the buffer holds up to it.
            const win::DWORD kept = length > 0 && length <= kAddressTextSize ? length - 1 : 0;
            texts.push_back(CPStringUtils::narrowToStdString(text, kept));
        }
    }
}

} // namespace

std::string WindowsDesktopUtilities::getNetBiosNameOfThisComputer() {
    return computerName(&netBiosName);
}

std::string WindowsDesktopUtilities::getDnsHostNameOfThisComputer() {
    return computerName(&dnsHostName);
}

std::vector<std::string> WindowsDesktopUtilities::getNamesAndIpAddressesForThisComputer() {
    std::vector<std::string> list;
    list.push_back(getNetBiosNameOfThisComputer());
    const std::string dnsName = getDnsHostNameOfThisComputer();
    // front() has an element even when the NetBIOS lookup failed, because its empty result was
    // pushed too.
    if (dnsName != list.front()) {
        list.push_back(dnsName);
    }
    win::WSADATA data{};
    // WSAAddressToStringW needs Winsock started. Each successful start must be paired with
    // WSACleanup; a failed one must not be.
    if (win::WSAStartup(win::MAKEWORD(2, 2), &data) != 0) {
        return list;
    }
    win::ULONG size = 0;
    // The first call passes no buffer and only learns the size, so its error result is expected
    // and ignored.
    win::GetAdaptersAddresses(win::AF_UNSPEC, kAdapterFlags, nullptr, nullptr, &size);
    // A size of 0 would also make getUint8PtrFromVector throw, which would skip WSACleanup.
    if (size != 0) {
        std::vector<unsigned char> buffer(size, 0);
        auto* adapters =
            reinterpret_cast<win::IP_ADAPTER_ADDRESSES*>(getUint8PtrFromVector(buffer));
        if (win::GetAdaptersAddresses(win::AF_UNSPEC, kAdapterFlags, nullptr, adapters, &size) ==
            win::ERROR_SUCCESS) {
            // The list's links point into buffer, so the texts must be taken before it goes out of
            // scope.
            appendAddressTexts(adapters, list);
        }
    }
    win::WSACleanup();
    return list;
}

bool WindowsDesktopUtilities::is_x64Windows() {
    win::SYSTEM_INFO info{};
    // The native variant is needed because GetSystemInfo describes an x86 processor to a 32-bit
    // process on x64 Windows.
    win::GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_AMD64;
}
