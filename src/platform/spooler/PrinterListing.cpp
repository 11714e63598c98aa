/*
 * Turns one ListedPrinter into the record of a level, sending its texts and device mode through
 * the packer and storing the pointers that come back. A caller sizes the record area with
 * listedRecordBytes, then runs packListed twice: with a null record and a measuring packer, and
 * again with real memory. Both passes must make the same packer calls in the same order, or the
 * measured size would not cover what the second pass writes.
 */
#include "platform/spooler/PrinterListing.h"

#include "platform/spooler/QueueDevMode.h"

#include <cstring>
#include <vector>

namespace win::spooler {
namespace {

// Windows shows a printer with the small icon of its kind.
constexpr DWORD PRINTER_ENUM_ICON8 = 0x00800000;

// The record is built in a local and copied in whole; a null at marks the measuring pass, where
// only the packer's count matters.
template <class Record>
void write(BYTE* at, const Record& record) noexcept {
    if (at != nullptr) {
        std::memcpy(at, &record, sizeof record);
    }
}

// An empty server name gives a null pointer and takes no space, whereas an empty text handed to
// the packer still takes its NUL.
LPWSTR serverText(const ListedPrinter& listed, PrinterInfoPacker& packer) noexcept {
    return listed.serverName.empty() ? nullptr : packer.text(listed.serverName);
}

} // namespace

// The sizes include tail padding, so records can stand back to back: with 8-byte pointers level 4
// is 8 + 8 + 4 = 20, padded to 24.
std::size_t listedRecordBytes(DWORD level) noexcept {
    switch (level) {
    case 1:
        return sizeof(PRINTER_INFO_1W);
    case 2:
        return sizeof(PRINTER_INFO_2W);
    case 4:
        return sizeof(PRINTER_INFO_4W);
    case 5:
        return sizeof(PRINTER_INFO_5W);
    case 8:
        return sizeof(PRINTER_INFO_8W);
    default:
        return 0;
    }
}

void packListed(DWORD level, const ListedPrinter& listed, BYTE* record, PrinterInfoPacker& packer) {
    const PrinterRecord& printer = listed.printer;
    switch (level) {
    case 1: {
        PRINTER_INFO_1W info{};
        info.Flags = PRINTER_ENUM_ICON8;
        info.pDescription =
            packer.text(printer.name + u',' + printer.driverName + u',' + printer.location);
        info.pName = packer.text(printer.name);
        info.pComment = packer.text(printer.comment);
        write(record, info);
        return;
    }
    case 2: {
        // The packer copies these bytes into the block, so the local need not outlive the call.
        const std::vector<BYTE> devMode =
            printer.devMode.empty() ? QueueDevMode::defaultFor(printer.name) : printer.devMode;
        // Members not assigned below (the descriptor, cJobs, AveragePPM) stay null or 0 from the
        // braces.
        PRINTER_INFO_2W info{};
        info.pServerName = serverText(listed, packer);
        info.pPrinterName = packer.text(printer.name);
        info.pShareName = packer.text(printer.shareName);
        info.pPortName = packer.text(printer.portName);
        info.pDriverName = packer.text(printer.driverName);
        info.pComment = packer.text(printer.comment);
        info.pLocation = packer.text(printer.location);
        info.pDevMode = reinterpret_cast<DEVMODEW*>(packer.bytes(devMode));
        info.pSepFile = packer.text(printer.sepFile);
        info.pPrintProcessor = packer.text(printer.printProcessor);
        info.pDatatype = packer.text(printer.datatype);
        info.pParameters = packer.text(printer.parameters);
        info.Attributes = listed.attributes;
        info.Priority = printer.priority;
        info.DefaultPriority = printer.defaultPriority;
        info.StartTime = printer.startTime;
        info.UntilTime = printer.untilTime;
        info.Status = printer.status;
        write(record, info);
        return;
    }
    case 4: {
        PRINTER_INFO_4W info{};
        info.pPrinterName = packer.text(printer.name);
        info.pServerName = serverText(listed, packer);
        info.Attributes = listed.attributes;
        write(record, info);
        return;
    }
    case 5: {
        // The time-outs are those Windows reports for a queue.
        const PRINTER_INFO_5W info{packer.text(printer.name), packer.text(printer.portName),
                                   listed.attributes, 15000, 45000};
        write(record, info);
        return;
    }
    // Level 8 lands here, and so would a level for which listedRecordBytes returns 0; callers must
    // refuse those first.
    default: {
        const std::vector<BYTE> devMode =
            printer.devMode.empty() ? QueueDevMode::defaultFor(printer.name) : printer.devMode;
        const PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(packer.bytes(devMode))};
        write(record, info);
        return;
    }
    }
}

} // namespace win::spooler
