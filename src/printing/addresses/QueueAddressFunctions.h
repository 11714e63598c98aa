// The flat queue-address functions for the family's desktop application,
// configuration tool and bidirectional-communication modules: the device
// addresses, port kinds, SNMP read communities and search statuses of a
// list of queues or of one queue, the choice of a queue that belongs to a
// printer extension application, and the remote-connection test.
//
// Port kinds are Printer::_PortMonitorTypeEnum_cpp numbers and statuses
// Printer::_GetPrinterIpOrHostNameStatusEnum_cpp numbers, -1 for a queue
// that does not open. None of these raise.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

extern "C" {

// One line "name,address,port kind,community,status" per distinct name of
// the "\n"-separated list (an empty piece is a name too), in ascending order
// of UTF-16 units, lines separated by "\n"; the community only for an
// address that is not blank. Fields are written as they are, unescaped.
// *result receives the text in a block of CoTaskMemAlloc, which the caller
// frees with CoTaskMemFree, and *resultLength its units with the
// terminating zero. Answers the number of lines. A null list, result or
// length pointer, or a block that cannot be had, answers 0 with *result
// null (when there is a result pointer) and *resultLength 0.
KELVO_API int
GetMultiplePrinterIpOrHostNameAndPortMonitorNameAndSnmpReadCommunityNameStandardMethod(
    const win::WCHAR* queueList, win::WCHAR** result, win::DWORD* resultLength,
    bool skipQueueProperties) noexcept;

// One queue: its address and (for an address that is not blank) its
// community into buffers of 256 units each, its port kind (0xFFFFFFFF
// before the search); each output may be null. Answers the search's status;
// AddressStatusNotFound (100) instead of AddressStatusFound when a text had
// to be cut to its buffer.
KELVO_API int GetPrinterIpOrHostNameAndSnmpReadCommunityNameStandardMethod(
    const win::WCHAR* queueName, win::WCHAR* address, win::DWORD* portKind, win::WCHAR* community,
    bool skipQueueProperties) noexcept;

// The queue whose V4 driver's printer extension application path holds
// applicationText (without regard to case; null: any path): the default
// queue when it qualifies, else the first queue of the spooler's list that
// qualifies and has a device address, else the first that qualifies. Its
// name into a buffer of 256 units and its driver id into one of 50; TRUE
// when both fitted whole. FALSE, with both buffers empty, when no queue
// qualifies or a buffer is null.
KELVO_API win::BOOL TryGetDefaultOrFallbackSupportedCorvaneQueue(const win::WCHAR* applicationText,
                                                                 win::WCHAR* queueName,
                                                                 win::WCHAR* driverId) noexcept;

// A connection to a queue on another machine; FALSE for a queue that does
// not open.
KELVO_API win::BOOL IsRemotePrinterConnection(const win::WCHAR* queueName) noexcept;

} // extern "C"
