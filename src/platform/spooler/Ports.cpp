/*
 * Lists the spooler store's ports into one caller-supplied block, fixed-size records first and
 * their texts behind them. The ports are read once and then packed twice by the same function:
 * first without a buffer to measure, then into the buffer when it is large enough. Both passes
 * must pack the same texts in the same order, or the measured size would not match what is
 * written.
 */
#include "platform/spooler/Ports.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/spooler/PrinterInfoPacker.h"
#include "platform/spooler/SpoolerStore.h"

#include <cstring>
#include <limits>
#include <vector>

namespace win {
namespace {

BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// Any level but 1 counts as 2, so the level must be checked before this is called.
std::size_t recordSize(DWORD level) noexcept {
    return level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
}

// A null record means measuring: the texts still go through the packer, so their space is counted,
// but no record is stored.
void packPort(const spooler::PortRecord& port, DWORD level, BYTE* record,
              spooler::PrinterInfoPacker& packer) {
    if (level == 1) {
        const PORT_INFO_1W info{packer.text(port.name)};
        if (record != nullptr) {
            // The record is built locally and copied in bytes, so the caller's buffer need not be
            // aligned for the structure.
            std::memcpy(record, &info, sizeof info);
        }
        return;
    }
    // Zeroing the structure also gives Reserved a defined value.
    PORT_INFO_2W info{};
    info.pPortName = packer.text(port.name);
    info.pMonitorName = packer.text(port.monitorName);
    info.pDescription = packer.text(port.description);
    info.fPortType = PORT_TYPE_WRITE;
    if (record != nullptr) {
        std::memcpy(record, &info, sizeof info);
    }
}

} // namespace

BOOL EnumPortsW(LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, DWORD* needed,
                DWORD* returned) noexcept {
    machine::enterSpoolerCall("EnumPortsW");
    if (machine::failsByInjection(machine::FaultPoint::EnumPortsW)) {
        return FALSE;
    }
    if (needed == nullptr || returned == nullptr) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    *returned = 0;
    if (name != nullptr && name[0] != 0) {
        return failWith(ERROR_INVALID_NAME);
    }
    if (level != 1 && level != 2) {
        return failWith(ERROR_INVALID_LEVEL);
    }
    try {
        std::vector<spooler::PortRecord> ports;
        if (const DWORD error = spooler::SpoolerStore::with(
                [&](spooler::SpoolerStore& store) { return store.ports(ports); });
            error != 0) {
            return failWith(error);
        }
        // The texts start after all records. With 8-byte pointers a level 2 record is 32 bytes, so
        // for two ports they start at offset 64 and the second record is at 32.
        const std::size_t recordBytes = ports.size() * recordSize(level);
        spooler::PrinterInfoPacker measure(nullptr, recordBytes);
        for (const spooler::PortRecord& port : ports) {
            packPort(port, level, nullptr, measure);
        }
        const std::size_t total = ports.empty() ? 0 : measure.used();
        // *needed is a DWORD and could not hold a larger size.
        if (total > std::numeric_limits<DWORD>::max()) {
            return failWith(ERROR_NOT_ENOUGH_MEMORY);
        }
        *needed = static_cast<DWORD>(total);
        // With no ports the call succeeds even with a null buffer.
        if (total == 0) {
            return TRUE;
        }
        if (buffer == nullptr || size < total) {
            return failWith(ERROR_INSUFFICIENT_BUFFER);
        }
        spooler::PrinterInfoPacker packer(buffer, recordBytes);
        // *returned is set only after this loop, so a call that fails on the way leaves it at 0.
        for (std::size_t i = 0; i < ports.size(); ++i) {
            packPort(ports[i], level, buffer + i * recordSize(level), packer);
        }
        *returned = static_cast<DWORD>(ports.size());
        return TRUE;
    } catch (...) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
