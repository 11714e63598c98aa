// Reads arbitrary bytes as a profile file: no crash and no over-read; a value,
// a key list and the section list come back terminated within the buffer,
// and a small buffer receives the start of what a large one receives.
#include "platform/kernel/PrivateProfile.h"
#include "platform/kernel/WindowsPath.h"

#include "FuzzMachineFolder.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

constexpr const char16_t* kFile = u"C:\\fuzzed.ini";

// The answer into a buffer of size characters, checked against its bounds.
std::u16string read(const char16_t* section, const char16_t* key, win::DWORD size) {
    std::u16string buffer(size + 1, u'#');
    const win::DWORD answered =
        win::GetPrivateProfileStringW(section, key, u"default", buffer.data(), size, kFile);
    check(buffer[size] == u'#');
    if (size == 0) {
        check(answered == 0);
        return {};
    }
    check(answered < size);
    check(buffer[answered] == u'\0');
    return buffer.substr(0, answered);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::useFreshMachineFolder("ProfileFiles");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(win::WindowsPath::toLinux(kFile), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const char16_t* sections[] = {nullptr, u"DriverConfig", u"KL-Private"};
    for (const char16_t* section : sections) {
        for (const char16_t* key : {static_cast<const char16_t*>(nullptr), u"PrinterDriverID"}) {
            const std::u16string whole = read(section, key, 4096);
            for (const win::DWORD small : {0u, 1u, 2u, 3u, 17u}) {
                const std::u16string part = read(section, key, small);
                check(whole.compare(0, part.size(), part) == 0);
            }
        }
    }
    return 0;
}
