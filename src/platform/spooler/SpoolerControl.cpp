/*
 * Adds a queue to the emulated machine's spooler from a plain description. The device mode is
 * checked and the SDDL text turned into a self-relative descriptor before the store is opened, so
 * bad input never reaches addQueue(). Either one may be empty, and the record then carries none.
 */
#include "platform/machine/SpoolerControl.h"

#include "platform/WinError.h"
#include "platform/security/SddlDecoder.h"
#include "platform/spooler/QueueDevMode.h"
#include "platform/spooler/SpoolerStore.h"

#include <new>
#include <optional>

namespace win::machine {

DWORD addLocalPrinter(const LocalPrinter& printer) {
    spooler::PrinterRecord record;
    record.name = printer.name;
    record.driverName = printer.driverName;
    record.portName = printer.portName;
    record.attributes = printer.attributes;
    record.sepFile = printer.sepFile;
    record.shareName = printer.shareName;
    record.status = printer.status;
    try {
        if (!printer.devMode.empty()) {
            const auto* devMode = reinterpret_cast<const DEVMODEW*>(printer.devMode.data());
            // The length test must come first: dmSize and dmDriverExtra end at byte 64 + 4 * 2 =
            // 72, and the later tests read them. The whole must then add up, so dmSize 220 with
            // dmDriverExtra 16 needs exactly 236 bytes.
            if (printer.devMode.size() < sizeof(DEVMODEW::dmDeviceName) + 4 * sizeof(WORD) ||
                !spooler::QueueDevMode::hasValidSize(devMode->dmSize) ||
                printer.devMode.size() !=
                    std::size_t{devMode->dmSize} + std::size_t{devMode->dmDriverExtra}) {
                return ERROR_INVALID_PARAMETER;
            }
            record.devMode = printer.devMode;
        }
        if (!printer.security.empty()) {
            const std::optional<DescriptorModel> model = SddlDecoder::parse(printer.security);
            if (!model) {
                return ERROR_INVALID_PARAMETER;
            }
            record.security = DescriptorBytes::buildSelfRelative(*model);
        }
        return spooler::SpoolerStore::with(
            [&](spooler::SpoolerStore& store) { return store.addQueue(record); });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::machine
