/*
 * Builds the device mode bytes for a queue that has none stored: one portrait Letter copy,
 * labelled with the queue's name.
 */
#include "platform/spooler/QueueDevMode.h"

#include <algorithm>
#include <cstring>

namespace win::spooler {
namespace {

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr std::int16_t DMORIENT_PORTRAIT = 1;
constexpr std::int16_t DMPAPER_LETTER = 1;

} // namespace

std::vector<BYTE> QueueDevMode::defaultFor(std::u16string_view queueName) {
    DEVMODEW devMode{};
    // CCHDEVICENAME is 32, so a 40-unit name keeps its first 31 units and the zeroed struct
    // supplies the NUL.
    const std::size_t units = std::min<std::size_t>(queueName.size(), CCHDEVICENAME - 1);
    std::copy_n(queueName.data(), units, devMode.dmDeviceName);
    devMode.dmSpecVersion = 0x0401;
    devMode.dmSize = sizeof(DEVMODEW);
    // Tells readers which members hold values: 1 | 2 | 0x100 gives 0x103.
    devMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    devMode.dmOrientation = DMORIENT_PORTRAIT;
    devMode.dmPaperSize = DMPAPER_LETTER;
    devMode.dmCopies = 1;
    std::vector<BYTE> bytes(sizeof devMode);
    std::memcpy(bytes.data(), &devMode, sizeof devMode);
    return bytes;
}

} // namespace win::spooler
