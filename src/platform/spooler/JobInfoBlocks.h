// The JOB_INFO_1 and JOB_INFO_2 blocks GetJobW and EnumJobsW answer: the
// records of the jobs first, then the texts they point to, all in the
// caller's buffer.
#pragma once

#include "platform/WinTypes.h"
#include "platform/spooler/JobRecord.h"

#include <span>
#include <string>

namespace win::spooler {

class JobInfoBlocks {
public:
    // Levels 1 and 2.
    static bool isKnownLevel(DWORD level) noexcept { return level == 1 || level == 2; }
    // The bytes the records of jobs take at level, their texts included.
    static std::size_t size(DWORD level, std::span<const JobRecord> jobs,
                            const std::u16string& driverName) noexcept;
    // Writes them into buffer, which holds size(...) bytes.
    static void write(DWORD level, std::span<const JobRecord> jobs,
                      const std::u16string& driverName, BYTE* buffer) noexcept;
};

} // namespace win::spooler
