// The print jobs of the emulated spooler, for test harnesses: the id the next
// job gets (so ids above 15000, where the spooler's internal ids begin, can be
// tested), the bytes a job spooled, and despooling: a job whose document ended
// stays queued until the harness despools it, which sends its bytes to a file
// port and removes it, so what a test reads back in between is
// deterministic. Also the print filter pipeline's in-memory property bag, and
// the escape blocks a printer device context received.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/Monitors.h"

#include <filesystem>
#include <string>
#include <vector>

namespace win {
struct IPrintPipelinePropertyBag;
}

namespace win::machine {

// The next job gets this id when it is free (else the next free one above
// it); 0 counts as 1. 0 or the store's error.
KELVO_API DWORD setNextJobId(DWORD id);

// The bytes the job spooled so far. ERROR_INVALID_PRINTER_NAME for an unknown
// printer, ERROR_INVALID_PARAMETER for a job it does not have.
KELVO_API DWORD spooledBytes(const std::u16string& printerName, DWORD jobId,
                             std::vector<BYTE>& bytes);

// Sends the ended job's bytes to the file port filePort (appended to it,
// the file made when missing) and removes the job with its spool file.
// ERROR_INVALID_PRINTER_STATE for a job still spooling, and the errors of
// spooledBytes; ERROR_WRITE_FAULT (29) when the port cannot be written.
KELVO_API DWORD despoolJob(const std::u16string& printerName, DWORD jobId,
                           const std::filesystem::path& filePort);

// A new, empty property bag of the print filter pipeline, holding one
// reference for the caller.
KELVO_API IPrintPipelinePropertyBag* makePipelinePropertyBag();

// The PASSTHROUGH blocks the device context received, in order, each as the
// escape's input: the 16-bit little-endian count and the bytes it counted.
// Empty for a device context that is not open.
KELVO_API std::vector<std::vector<BYTE>> passThroughBlocks(HDC dc);

} // namespace win::machine
