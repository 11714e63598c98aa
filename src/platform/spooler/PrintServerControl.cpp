/*
 * Copies descriptions of print servers and connection names into the spooler store. A server is
 * first turned into the store's own record type, so the store never sees the types of the machine
 * interface. Each entry point does its store work inside one SpoolerStore::with call and answers 0
 * or an error code. Only std::bad_alloc is turned into a code here; other exceptions reach the
 * caller.
 */
#include "platform/machine/PrintServerControl.h"

#include "platform/WinError.h"
#include "platform/spooler/PrinterConnections.h"
#include "platform/spooler/SpoolerStore.h"

#include <new>

namespace win::machine {
namespace {

spooler::PrintServerRecord recordOf(const PrintServer& server) {
    spooler::PrintServerRecord record{server.name, {}, {}};
    for (const ServerPort& port : server.ports) {
        record.ports.push_back({port.name, port.monitorName, port.description, port.configuration});
    }
    for (const SharedQueue& queue : server.queues) {
        record.queues.push_back({queue.name, queue.shareName, queue.portName, queue.driverName});
    }
    return record;
}

} // namespace

DWORD addPrintServer(const PrintServer& server) {
    try {
        const spooler::PrintServerRecord record = recordOf(server);
        return spooler::SpoolerStore::with(
            [&](spooler::SpoolerStore& store) { return store.addPrintServer(record); });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD addPrinterConnection(const std::u16string& name) {
    try {
        using Kind = spooler::ConnectionName::Kind;
        const spooler::ConnectionName parsed = spooler::ConnectionName::parse(name);
        if (parsed.kind == Kind::None) {
            return ERROR_INVALID_PRINTER_NAME;
        }
        return spooler::SpoolerStore::with([&](spooler::SpoolerStore& store) {
            // A share must be found among the queues of a server in the store, so addPrintServer
            // has to come first. An IPP name skips the lookup, as describeConnection has only the
            // name to go by. The described queue itself is dropped.
            if (parsed.kind == Kind::Share) {
                spooler::ListedPrinter listed;
                bool reachable = false;
                if (const DWORD error = spooler::describeConnection(store, name, listed, reachable);
                    error != 0) {
                    return error;
                }
            }
            return store.addPrinterConnection(name);
        });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::machine
