#include "stores/IPrintTicketAccess.h"

#include <iterator>

// Out of line: the one definition of the virtual table.
IPrintTicketAccess::~IPrintTicketAccess() = default;

CPString
IPrintTicketAccess::GetPrintTicketNamespaceDisplayStringFromEnum(PrintTicketNamespace value) {
    static constexpr const char* kPrefixes[] = {"psk", "ns000x", "xsi",    "xsd",
                                                "psf", "psf2",   "pskv11", "pskv12"};
    const auto index = static_cast<std::uint32_t>(value); // a negative value becomes large
    return index < std::size(kPrefixes) ? CPString(kPrefixes[index]) : CPString();
}
