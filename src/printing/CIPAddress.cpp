#include "printing/CIPAddress.h"

#include "platform/network/NameResolution.h"

#include <string>
#include <string_view>

namespace {

bool isBlank(std::u16string_view text) {
    return text.find_first_not_of(u' ') == std::u16string_view::npos;
}

// The numeric text of the name's first IPv4 address; empty when it has none.
std::u16string firstIPv4AddressText(const std::u16string& name) {
    win::ADDRINFOW hints{};
    hints.ai_family = win::AF_INET;
    win::ADDRINFOW* list = nullptr;
    if (win::GetAddrInfoW(name.c_str(), nullptr, &hints, &list) != 0) {
        return {};
    }
    win::WCHAR text[win::NI_MAXHOST] = {};
    const int status = win::GetNameInfoW(list->ai_addr, static_cast<int>(list->ai_addrlen), text,
                                         win::NI_MAXHOST, nullptr, 0, win::NI_NUMERICHOST);
    win::FreeAddrInfoW(list);
    return status == 0 ? std::u16string(text) : std::u16string();
}

} // namespace

bool CIPAddress::ConvertDNSToIPAddress(const CXString& name, CXString& address) {
    const std::u16string wideName(static_cast<const win::WCHAR*>(name),
                                  static_cast<std::size_t>(name.GetLength()));
    if (isBlank(wideName)) {
        return false;
    }
    const std::u16string text = firstIPv4AddressText(wideName);
    address = CXString(text.c_str(), static_cast<int>(text.size()));
    return !isBlank(text);
}
