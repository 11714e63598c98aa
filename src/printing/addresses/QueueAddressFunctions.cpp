/*
 * Answers flat C calls about print queues by opening each queue, searching for its device address
 * and sorting its port into a kind. The list function and the single-queue function share one
 * path: lookUpAddress first, then communityOf on a second handle, then either a text line or the
 * caller's buffers. The choice of an extension-application queue tries the default queue, then
 * walks the spooler's list, and remembers the best candidate so far. No state is kept between
 * calls. Helpers may throw, so the exported functions catch everything and turn it into their
 * failure answer.
 */
#include "printing/addresses/QueueAddressFunctions.h"

#include "errors/CPException.h"
#include "platform/WinError.h"
#include "platform/com/TaskMemory.h"
#include "platform/kernel/LastError.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/Printers.h"
#include "printing/PrintDriver.h"
#include "printing/Printer.h"
#include "text/CXString.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Status = Printer::_GetPrinterIpOrHostNameStatusEnum_cpp;

// Also the answer when an exception ends the single-queue search, so a caller can't tell the two
// cases apart by the number.
constexpr int kNotOpened = -1;
// The buffer sizes count the terminating zero: 256 units hold at most 255 of text, and the driver
// id's 50 hold 49.
constexpr std::size_t kAddressUnits = 256;
constexpr std::size_t kCommunityUnits = 256;
constexpr std::size_t kQueueNameUnits = 256;
constexpr std::size_t kDriverIdUnits = 50;

// The view borrows the text's storage, so it must not outlive the CXString or be kept across a
// change to it.
std::u16string_view view(const CXString& text) {
    return {static_cast<const win::WCHAR*>(text), static_cast<std::size_t>(text.GetLength())};
}

// Copies text into a buffer of units, cut to its room less the terminator
// when longer; false when it was cut.
bool copyWhole(const CXString& text, win::WCHAR* buffer, std::size_t units) noexcept {
    // With 50 units, a text of 49 is copied whole and answers true; one of 60 is cut to 49, the
    // zero goes to index 49 and the answer is false. units must be at least 1, or units - 1 would
    // wrap around.
    const std::size_t length = static_cast<std::size_t>(text.GetLength());
    const std::size_t copied = std::min(length, units - 1);
    std::copy_n(static_cast<const win::WCHAR*>(text), copied, buffer);
    buffer[copied] = u'\0';
    return copied == length;
}

// A queue opened by name at the spooler's default access, owned; without a
// handle when it does not open.
Printer openedQueue(const CXString& name) {
    // OpenPrinterW takes a writable string, hence the copy of the name.
    CXString writable(name);
    win::HANDLE handle = nullptr;
    Printer queue;
    if (win::OpenPrinterW(writable.GetBuffer(0), &handle, nullptr)) {
        queue.SetPrinterHandle(handle, true);
    }
    return queue;
}

// What the address search and the port sorting say of one queue.
struct QueueAddress {
    // Keeps this value when the queue does not open; the address is then empty as well.
    int status = kNotOpened;
    CXString address;
    Printer::_PortMonitorTypeEnum_cpp portKind = Printer::PortMonitorTypeUnknown;
};

// One search serves both answers: besides the address it hands back the port, monitor and
// description texts that the port sorting needs, so the search has to come first.
QueueAddress lookUpAddress(const CXString& name, bool skipQueueProperties) {
    QueueAddress found;
    CXString portName;
    CXString monitorName;
    CXString description;
    Printer queue = openedQueue(name);
    if (queue.IsValidHandle()) {
        Status status = Printer::AddressStatusNotFound;
        found.address = queue.GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
            skipQueueProperties, &portName, &monitorName, &description, &status);
        found.status = static_cast<int>(status);
    }
    // Asked even for a queue that did not open. The three texts are then empty and the name alone
    // is left to sort by.
    found.portKind =
        Printer::GetPortMonitorTypeEnumFromPort(name, portName, monitorName, description);
    return found;
}

// The community is read on a handle of its own, as a queue's other readers do.
CXString communityOf(const CXString& name, bool skipQueueProperties) {
    // The temporary Printer lives until the end of the full expression, so its handle is still
    // open while the community is read.
    return openedQueue(name).GetSnmpCommunityStringStandardMethod(skipQueueProperties, nullptr);
}

void appendNumber(std::u16string& text, long long number) {
    // The longest long long, -9223372036854775808, takes 20 characters, so the conversion can't
    // run out of room and its error code needs no test. to_chars writes no terminator; the end
    // pointer bounds the digits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(digits, end);
}

// The separator goes in front of each line but the first, so the text never ends with one. A queue
// Q1 that does not open gives "Q1,,", its port kind and ",,-1". Even an empty name leaves its
// commas behind, so testing for empty text finds the first line reliably.
void appendLine(std::u16string& text, const CXString& name, const QueueAddress& found,
                const CXString& community) {
    if (!text.empty()) {
        text += u'\n';
    }
    text.append(view(name)).append(u",").append(view(found.address)).append(u",");
    appendNumber(text, static_cast<long long>(found.portKind));
    text.append(u",").append(view(community)).append(u",");
    appendNumber(text, found.status);
}

// The distinct names of the list, in ascending order of their UTF-16 units;
// an empty list names no queue.
std::vector<CXString> distinctNames(const win::WCHAR* queueList) {
    // Handled before the split because an empty piece counts as a name: without this test an empty
    // list could come out as one nameless queue.
    if (*queueList == u'\0') {
        return {};
    }
    // The list "B\nA\n\nB" ends up as three names: the empty one, A and B.
    std::vector<CXString> names = CXString(queueList).Tokenize(u'\n');
    const auto before = [](const CXString& left, const CXString& right) {
        return view(left) < view(right);
    };
    const auto same = [](const CXString& left, const CXString& right) {
        return view(left) == view(right);
    };
    // std::unique drops only neighbouring duplicates, so the sort must come first and use the same
    // comparison. Both go by exact units, so "Lab" and "lab" stay two names.
    std::sort(names.begin(), names.end(), before);
    names.erase(std::unique(names.begin(), names.end(), same), names.end());
    return names;
}

// A queue the choice may fall on.
struct Candidate {
    CXString name;
    CXString driverId;
};

// match must already be in lower case, since only text is lowered here, on its own copy. An empty
// match accepts any path.
bool holds(CXString text, const CXString& match) {
    text.MakeLower();
    return match.IsEmpty() || text.Find(match) >= 0;
}

// The queue's V4 driver id when its extension application path holds match;
// empty otherwise.
CXString qualifyingDriverId(win::HANDLE queue, const CXString& match) {
    // The empty id doubles as the sign for "does not qualify". It is tested before the path is
    // looked up, so no path is asked for without an id.
    const CXString driverId = PrintDriver::GetV4PrinterDriverIDByReverseEngineering(queue);
    if (driverId.IsEmpty() ||
        !holds(PrintDriver::GetV4PrinterExtensionAppFullPath(driverId), match)) {
        return CXString();
    }
    return driverId;
}

// Unlike the fallback search, this does not ask for a device address: a qualifying default queue
// wins even without one.
std::optional<Candidate> defaultQueueCandidate(const CXString& match) {
    const CXString name = Printer::GetDefaultPrinterName();
    Printer queue = openedQueue(name);
    if (!queue.IsValidHandle()) {
        return std::nullopt;
    }
    const CXString driverId = qualifyingDriverId(queue.GetPrinterHandle(false), match);
    if (driverId.IsEmpty()) {
        return std::nullopt;
    }
    return Candidate{name, driverId};
}

// The names of the local queues and connections, in the spooler's order.
std::vector<CXString> queueNames() {
    constexpr win::DWORD kFlags = win::PRINTER_ENUM_LOCAL | win::PRINTER_ENUM_CONNECTIONS;
    win::DWORD needed = 0;
    win::DWORD returned = 0;
    // The first call passes no buffer and is expected to fail with the size needed. Success here
    // means there is nothing to list, and any other error also gives an empty list.
    if (win::EnumPrintersW(kFlags, nullptr, 4, nullptr, 0, &needed, &returned) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return {};
    }
    std::vector<win::BYTE> block(needed);
    // If the list grows between the two calls, the block is too small, the call fails and no names
    // are returned.
    if (!win::EnumPrintersW(kFlags, nullptr, 4, block.data(), needed, &needed, &returned)) {
        return {};
    }
    std::vector<CXString> names;
    for (win::DWORD i = 0; i < returned; ++i) {
        win::PRINTER_INFO_4W info{};
        // The records stand at the start of a plain byte block, so each is copied out before use.
        // Their string pointers lead back into that block, which must live until the names are
        // built.
        std::memcpy(&info, block.data() + i * sizeof info, sizeof info);
        if (info.pPrinterName != nullptr) {
            names.emplace_back(info.pPrinterName);
        }
    }
    return names;
}

// The first qualifying queue with an address, else the first qualifying one.
std::optional<Candidate> fallbackCandidate(const CXString& match) {
    // Holds the first qualifying queue without an address while the loop looks for a better one.
    // With A and B lacking an address and C having one, C is chosen; if C lacks one too, A is.
    std::optional<Candidate> withoutAddress;
    for (const CXString& name : queueNames()) {
        // The try block is inside the loop so that one failing queue does not end the search for
        // the rest.
        try {
            Printer queue = openedQueue(name);
            if (!queue.IsValidHandle()) {
                continue;
            }
            const CXString driverId = qualifyingDriverId(queue.GetPrinterHandle(false), match);
            if (driverId.IsEmpty()) {
                continue;
            }
            // Comes last, so the address search runs only for queues that already qualify.
            if (!queue
                     .GetPrinterIpOrHostNameFromPortOrBiDiSchemaStandardMethod(
                         false, nullptr, nullptr, nullptr, nullptr)
                     .IsBlank()) {
                return Candidate{name, driverId};
            }
            if (!withoutAddress) {
                withoutAddress = Candidate{name, driverId};
            }
        } catch (const CPException&) {
            // A queue that cannot be examined is passed over.
        }
    }
    return withoutAddress;
}

} // namespace

int GetMultiplePrinterIpOrHostNameAndPortMonitorNameAndSnmpReadCommunityNameStandardMethod(
    const win::WCHAR* queueList, win::WCHAR** result, win::DWORD* resultLength,
    bool skipQueueProperties) noexcept {
    // Without a result pointer nothing can be reported, so the length is left untouched too. From
    // here on *result is null until a complete block is ready.
    if (result == nullptr) {
        return 0;
    }
    *result = nullptr;
    if (queueList == nullptr || resultLength == nullptr) {
        return 0;
    }
    *resultLength = 0;
    try {
        const std::vector<CXString> names = distinctNames(queueList);
        std::u16string text;
        for (const CXString& name : names) {
            const QueueAddress found = lookUpAddress(name, skipQueueProperties);
            const CXString community =
                found.address.IsBlank() ? CXString() : communityOf(name, skipQueueProperties);
            appendLine(text, name, found, community);
        }
        // The count includes the terminator, which c_str() provides and the copy below takes
        // along. An empty list therefore yields a block of one unit, length 1 and the answer 0.
        const std::size_t units = text.size() + 1;
        auto* block = static_cast<win::WCHAR*>(win::CoTaskMemAlloc(units * sizeof(win::WCHAR)));
        if (block == nullptr) {
            return 0;
        }
        // Nothing from here to the return throws, so the block can't be lost between its
        // allocation and the handover to the caller.
        std::copy_n(text.c_str(), units, block);
        *result = block;
        *resultLength = static_cast<win::DWORD>(units);
        return static_cast<int>(names.size());
    } catch (...) {
        return 0;
    }
}

int GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(
    const win::WCHAR* queueName, win::WCHAR* address, win::DWORD* portKind, win::WCHAR* community,
    bool skipQueueProperties) noexcept {
    // The outputs are set before the search, so they hold defined values even when it throws.
    if (address != nullptr) {
        address[0] = u'\0';
    }
    if (community != nullptr) {
        community[0] = u'\0';
    }
    if (portKind != nullptr) {
        *portKind = 0xFFFFFFFF;
    }
    try {
        const CXString name(queueName != nullptr ? queueName : u"");
        const QueueAddress found = lookUpAddress(name, skipQueueProperties);
        // Stays true for an output the caller did not ask for: a missing buffer cuts nothing.
        bool whole = true;
        if (address != nullptr) {
            whole = copyWhole(found.address, address, kAddressUnits);
        }
        if (portKind != nullptr) {
            *portKind = found.portKind;
        }
        const CXString communityText = communityOf(name, skipQueueProperties);
        if (!found.address.IsBlank() && community != nullptr) {
            // The copy stands left of && on purpose: the other way round, a cut address would skip
            // it and leave the community buffer empty.
            whole = copyWhole(communityText, community, kCommunityUnits) && whole;
        }
        // An address of 300 units is cut to 255, and a found status becomes 100. Any other status
        // is passed on as it is, cut or not.
        return found.status == Printer::AddressStatusFound && !whole
                   ? static_cast<int>(Printer::AddressStatusNotFound)
                   : found.status;
    } catch (...) {
        return kNotOpened;
    }
}

win::BOOL TryGetDefaultOrFallbackSupportedCorvaneQueue(const win::WCHAR* applicationText,
                                                       win::WCHAR* queueName,
                                                       win::WCHAR* driverId) noexcept {
    if (queueName == nullptr || driverId == nullptr) {
        return win::FALSE;
    }
    queueName[0] = u'\0';
    driverId[0] = u'\0';
    try {
        CXString match(applicationText != nullptr ? applicationText : u"");
        // Lowered once here, because holds lowers only the path it searches.
        match.MakeLower();
        std::optional<Candidate> chosen;
        // Has its own try block so that a failing default queue still leads to the fallback search
        // instead of the outer catch.
        try {
            chosen = defaultQueueCandidate(match);
        } catch (const CPException&) {
            // A default queue that cannot be examined is not chosen.
        }
        if (!chosen) {
            chosen = fallbackCandidate(match);
        }
        if (!chosen) {
            return win::FALSE;
        }
        // The name is copied first; when it is cut, the driver id is not copied and its buffer
        // stays empty.
        return copyWhole(chosen->name, queueName, kQueueNameUnits) &&
                       copyWhole(chosen->driverId, driverId, kDriverIdUnits)
                   ? win::TRUE
                   : win::FALSE;
    } catch (...) {
        queueName[0] = u'\0';
        driverId[0] = u'\0';
        return win::FALSE;
    }
}

win::BOOL IsRemotePrinterConnection(const win::WCHAR* queueName) noexcept {
    try {
        // The qualified name picks the class's test rather than this function of the same name.
        // Exceptions must not cross the C boundary, so they become FALSE.
        return Printer::IsRemotePrinterConnection(queueName) ? win::TRUE : win::FALSE;
    } catch (...) {
        return win::FALSE;
    }
}
