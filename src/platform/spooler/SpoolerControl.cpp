#include "platform/machine/SpoolerControl.h"

#include "platform/WinError.h"
#include "platform/spooler/SpoolerStore.h"

#include <new>

namespace win::machine {

DWORD addLocalPrinter(const LocalPrinter& printer) {
    spooler::PrinterRecord record;
    record.name = printer.name;
    record.driverName = printer.driverName;
    record.portName = printer.portName;
    record.attributes = printer.attributes;
    try {
        return spooler::SpoolerStore::with(
            [&](spooler::SpoolerStore& store) { return store.addPrinter(record); });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::machine
