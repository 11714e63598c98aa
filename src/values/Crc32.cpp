#include "values/Crc32.h"

#include "platform/kernel/Crc32Folding.h"
#include "platform/kernel/ZlibCrc32.h"

namespace {

// Below this size the set-up of the carry-less folding costs more than it saves.
constexpr win::DWORD kFoldingThreshold = 128;

// The folding path is chosen at run time, where the processor has it; the
// table path of zlib serves every other processor and short inputs. zlib's
// crc32 takes and returns finished (complemented) values, so a register value
// r is handed in as ~r and the result is already the complement we return.
win::DWORD complementOfRegisterRun(win::DWORD reg, const unsigned char* bytes, win::DWORD length) {
    if (length >= kFoldingThreshold && win::Crc32Folding::isAvailable()) {
        return ~win::Crc32Folding::runRegister(reg, bytes, length);
    }
    return win::zlibCrc32(~reg, bytes, length);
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
