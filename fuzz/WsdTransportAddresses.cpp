// Takes the host out of arbitrary UTF-16 text as out of a WSD device's
// transport address: no crash and no over-read; the host is never longer
// than the text, and never holds exactly one ":" (a port left on it).
#include "printing/CWSDFunctionDiscovery.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    const CXString address(text.c_str());
    const CXString host = CWSDFunctionDiscovery::ExtractHostFromWsdAddress(address);
    check(host.GetLength() <= address.GetLength());
    int colons = 0;
    for (int at = host.Find(u':'); at >= 0; at = host.Find(u':', at + 1)) {
        ++colons;
    }
    check(colons != 1);
    return 0;
}
