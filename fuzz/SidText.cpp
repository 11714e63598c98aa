// Decodes arbitrary UTF-16 text as a SID: no crash and no over-read; a SID
// that decodes prints as text that decodes to the same SID, and the Windows
// function agrees with the decoder.
#include "platform/kernel/Heap.h"
#include "platform/security/Sid.h"
#include "platform/security/SidFunctions.h"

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
    const std::optional<win::Sid> sid = win::Sid::fromText(text);
    if (sid) {
        check(win::Sid::validLength(sid->data(), sid->size()) == sid->size());
        check(win::Sid::fromText(sid->text()) == sid);
    }
    if (text.find(u'\0') == std::u16string::npos && text.size() != 2) {
        win::PSID converted = nullptr;
        const bool ok = win::ConvertStringSidToSidW(text.c_str(), &converted) != 0;
        check(ok == sid.has_value());
        if (ok) {
            check(win::GetLengthSid(converted) == sid->size());
            check(std::memcmp(converted, sid->data(), sid->size()) == 0);
            win::LocalFree(static_cast<win::HLOCAL>(converted));
        }
    }
    return 0;
}
