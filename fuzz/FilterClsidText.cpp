// Feeds arbitrary UTF-16 text to the filter store's CLSID reader. Nothing may
// crash or read past the text; a refused text leaves the GUID all zero, and
// every GUID read writes back as a text that reads as the same GUID.
#include "stores/FilterStore.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    CXString text(units.data(), static_cast<int>(units.size()));
    win::GUID clsid{};
    clsid.Data1 = 1;
    if (!FilterStore::StringToCLSID(text, clsid)) {
        check(clsid == win::GUID{});
        return 0;
    }
    CXString written = FilterStore::CLSIDToString(clsid);
    check(written.GetLength() == 38);
    win::GUID again{};
    check(FilterStore::StringToCLSID(written, again));
    check(again == clsid);
    check(FilterStore::GetProxyFilterIndexFromClsid(clsid) == clsid.Data4[7]);
    return 0;
}
