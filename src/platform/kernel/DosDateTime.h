// FILETIME to local time and to the MS-DOS date and time of FAT and cabinet
// file records. As on Windows, the local conversion applies the zone's offset
// in effect now (daylight time included when it is in effect now), not the
// offset at the moment converted.
//
//   MS-DOS date: bits 0-4 day (1-31), 5-8 month (1-12), 9-15 year - 1980
//   MS-DOS time: bits 0-4 second / 2, 5-10 minute, 11-15 hour
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"

namespace win {

// FALSE with ERROR_INVALID_PARAMETER for a null pointer or a result out of range.
KELVO_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) noexcept;
// FALSE with ERROR_INVALID_PARAMETER for a time before 1980 or after 2107.
KELVO_API BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate,
                                     WORD* fatTime) noexcept;

} // namespace win
