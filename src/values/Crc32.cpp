#include "values/Crc32.h"

#include "values/Crc32Folding.h"

#include <zlib.h>

namespace {

// Below this size the set-up of the carry-less folding costs more than it saves.
constexpr win::DWORD kFoldingThreshold = 128;

// zlib's crc32 takes and returns finished (complemented) values, so a register
// value r is handed in as ~r and the result is already the complement we return.
win::DWORD complementOfRegisterRun(win::DWORD reg, const unsigned char* bytes, win::DWORD length) {
    if (length >= kFoldingThreshold && Crc32Folding::isAvailable()) {
        return ~Crc32Folding::runRegister(reg, bytes, length);
    }
    return static_cast<win::DWORD>(crc32_z(~reg, bytes, length));
}

} // namespace

win::DWORD Crc32::GetCrc(const unsigned char* bytes, win::DWORD length) {
    if (length == 0) {
        return 0;
    }
    return complementOfRegisterRun(0xFFFFFFFFu, bytes, length);
}

win::DWORD Crc32::GetCrc(const unsigned char* bytes, win::DWORD length, win::DWORD running) {
    if (length == 0) {
        return ~running;
    }
    return complementOfRegisterRun(running, bytes, length);
}
