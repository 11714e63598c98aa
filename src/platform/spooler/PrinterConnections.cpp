/*
 * Opens, describes and lists connections to print queues of other machines, with the spooler store
 * as the source of names and shares. Opening puts an object with the connection's store id into
 * the process handle table. Queries on that handle go from the id to the name, parse the name and
 * look up the share on its server, and the result is packed into the caller's buffer. The listing
 * functions fill the same ListedPrinter type without needing a handle. Functions that take a
 * SpoolerStore expect to run inside the caller's SpoolerStore::with.
 */
#include "platform/spooler/PrinterConnections.h"

#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/RegistryText.h"

#include <limits>
#include <memory>

namespace win::spooler {
namespace {

// Holds the store id alone. Name and share are read again for each query, so a handle opened
// earlier shows the server's present data.
class ConnectionHandleObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::PrinterConnection;
    explicit ConnectionHandleObject(std::int64_t connection)
        : HandleObject(kKind), connection_(connection) {}
    std::int64_t connection() const noexcept { return connection_; }

private:
    std::int64_t connection_;
};

BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// The length test comes first so that text and prefix are folded over equal lengths; a shorter
// text is simply no match.
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           registry::foldedName(text.substr(0, prefix.size())) == registry::foldedName(prefix);
}

// A queue the server shares as it reaches this machine.
ListedPrinter listedShare(const std::u16string& server, const SharedQueueRecord& share,
                          std::u16string fullName, DWORD attributes) {
    ListedPrinter listed;
    listed.serverName = u"\\\\" + server;
    listed.printer.name = std::move(fullName);
    listed.printer.shareName = share.shareName;
    listed.printer.portName = share.portName;
    listed.printer.driverName = share.driverName;
    listed.attributes = attributes;
    return listed;
}

// The result points into shares, so it is valid only while that vector lives unchanged. Null means
// no share has the name; the queue's own name is not compared.
const SharedQueueRecord* shareNamed(const std::vector<SharedQueueRecord>& shares,
                                    const std::u16string& shareName) {
    for (const SharedQueueRecord& share : shares) {
        if (registry::foldedName(share.shareName) == registry::foldedName(shareName)) {
            return &share;
        }
    }
    return nullptr;
}

} // namespace

ConnectionName ConnectionName::parse(std::u16string_view name) {
    ConnectionName parsed;
    if (!name.starts_with(u"\\\\")) {
        return parsed;
    }
    const std::u16string_view rest = name.substr(2);
    const std::size_t slash = rest.find(u'\\');
    // Refuses an empty server, a missing separator, an empty queue and a second separator, so
    // "\\srv" and "\\srv\a\b" both stay Kind::None with empty parts.
    if (slash == 0 || slash == std::u16string_view::npos || slash + 1 == rest.size() ||
        rest.find(u'\\', slash + 1) != std::u16string_view::npos) {
        return parsed;
    }
    const bool ipp = startsWithNoCase(rest, u"http://") || startsWithNoCase(rest, u"https://");
    parsed.kind = ipp ? Kind::Ipp : Kind::Share;
    parsed.server = std::u16string(rest.substr(0, slash));
    parsed.queue = std::u16string(rest.substr(slash + 1));
    return parsed;
}

// Looser than parse: "\\srv" passes here although parse finds no connection in it.
bool isConnectionName(std::u16string_view name) noexcept {
    return name.starts_with(u"\\\\");
}

DWORD openConnection(std::u16string_view name, HANDLE& handle) noexcept {
    try {
        std::int64_t id = 0;
        if (const DWORD error = SpoolerStore::with([&](SpoolerStore& store) {
                return store.printerConnection(std::u16string(name), id);
            });
            error != 0) {
            return error;
        }
        // Reached only once the store has found the connection, so handle is left untouched when
        // the lookup fails.
        handle = HandleTable::process().addAs<HANDLE>(std::make_shared<ConnectionHandleObject>(id));
        return handle != nullptr ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Removal is by object type, so a handle under which the table has no connection object gives
// false.
bool closeConnection(HANDLE handle) noexcept {
    return HandleTable::process().remove<ConnectionHandleObject>(handle) != nullptr;
}

bool isConnectionHandle(HANDLE handle) noexcept {
    return HandleTable::process().find<ConnectionHandleObject>(handle) != nullptr;
}

// For a share, reachable is already true before the lookup, so callers must test the returned
// error first. On an error listed is not written.
DWORD describeConnection(SpoolerStore& store, const std::u16string& name, ListedPrinter& listed,
                         bool& reachable) {
    const ConnectionName parsed = ConnectionName::parse(name);
    reachable = parsed.kind == ConnectionName::Kind::Share;
    if (!reachable) {
        listed = {};
        listed.serverName = u"\\\\" + parsed.server;
        listed.printer.name = name;
        listed.attributes = PRINTER_ATTRIBUTE_NETWORK;
        return 0;
    }
    std::vector<SharedQueueRecord> shares;
    std::u16string server;
    if (const DWORD error = store.serverShares(parsed.server, shares, &server); error != 0) {
        // The caller asked for a printer, so an unknown server is reported as a bad printer name,
        // the same answer as for an unknown share.
        return error == ERROR_INVALID_NAME ? ERROR_INVALID_PRINTER_NAME : error;
    }
    const SharedQueueRecord* share = shareNamed(shares, parsed.queue);
    if (share == nullptr) {
        return ERROR_INVALID_PRINTER_NAME;
    }
    listed = listedShare(server, *share, name, PRINTER_ATTRIBUTE_NETWORK);
    return 0;
}

BOOL getConnectionPrinter(HANDLE handle, DWORD level, LPBYTE buffer, DWORD size,
                          DWORD* needed) noexcept {
    const auto object = HandleTable::process().find<ConnectionHandleObject>(handle);
    if (object == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    if (needed == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    // Level 1 is turned away before its size is asked for; a size of 0 likewise marks a level that
    // is refused.
    const std::size_t fixed = level == 1 ? 0 : listedRecordBytes(level);
    if (fixed == 0) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        ListedPrinter listed;
        bool reachable = false;
        if (const DWORD error = SpoolerStore::with([&](SpoolerStore& store) {
                std::u16string name;
                const DWORD found = store.printerConnectionName(object->connection(), name);
                return found != 0 ? found : describeConnection(store, name, listed, reachable);
            });
            error != 0) {
            return failWith(error);
        }
        // Level 4 can be answered from the connection's name alone; the other levels need details
        // of the queue.
        if (!reachable && level != 4) {
            return failWith(ERROR_INVALID_PRINTER_NAME);
        }
        // The first pass has no buffer and only counts bytes; the second packs the same data for
        // real. Both must use the same level and fixed size, or the count would not match what is
        // written. *needed is set before the size test, so a caller can retry with a buffer that
        // fits.
        PrinterInfoPacker measure(nullptr, fixed);
        packListed(level, listed, nullptr, measure);
        if (measure.used() > std::numeric_limits<DWORD>::max()) {
            return failWith(ERROR_NOT_ENOUGH_MEMORY);
        }
        *needed = static_cast<DWORD>(measure.used());
        if (buffer == nullptr || size < *needed) {
            return failWith(ERROR_INSUFFICIENT_BUFFER);
        }
        PrinterInfoPacker packer(buffer, fixed);
        packListed(level, listed, buffer, packer);
        return TRUE;
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

DWORD listConnections(std::vector<ListedPrinter>& listed) {
    // Entries are appended in the order the store gives the names, and what listed already holds
    // is kept.
    return SpoolerStore::with([&](SpoolerStore& store) {
        std::vector<std::u16string> names;
        if (const DWORD error = store.printerConnections(names); error != 0) {
            return error;
        }
        for (const std::u16string& name : names) {
            ListedPrinter connection;
            bool reachable = false;
            // A connection whose share is gone is still this machine's.
            if (describeConnection(store, name, connection, reachable) != 0) {
                connection = {};
                connection.serverName = u"\\\\" + ConnectionName::parse(name).server;
                connection.printer.name = name;
                connection.attributes = PRINTER_ATTRIBUTE_NETWORK;
            }
            listed.push_back(std::move(connection));
        }
        return DWORD{0};
    });
}

DWORD listServerQueues(std::u16string_view serverName, std::vector<ListedPrinter>& listed) {
    // Only a bare server name goes on to the store: "\\srv" passes, while "\\" and "\\srv\share"
    // fail here.
    if (!serverName.starts_with(u"\\\\") || serverName.size() == 2 ||
        serverName.substr(2).find(u'\\') != std::u16string_view::npos) {
        return ERROR_INVALID_NAME;
    }
    return SpoolerStore::with([&](SpoolerStore& store) {
        std::vector<SharedQueueRecord> shares;
        std::u16string server;
        if (const DWORD error =
                store.serverShares(std::u16string(serverName.substr(2)), shares, &server);
            error != 0) {
            return error;
        }
        for (const SharedQueueRecord& share : shares) {
            // The full name is built from the queue's name, not its share name, and the flags
            // describe the queue as its server sees it: shared and local, where a connection
            // carries the network flag.
            listed.push_back(listedShare(server, share, u"\\\\" + server + u'\\' + share.name,
                                         PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL));
        }
        return DWORD{0};
    });
}

} // namespace win::spooler
