// What the client-job-data code tells the exception facility when a store
// fails or when it refuses something, so that a lost setting (accounting, the
// print-time dialog's answer) leaves a trace. Nothing here throws.
#pragma once

#include "text/CXString.h"

#include <exception>

class ClientJobDataReports {
public:
    // A failed read or write of the fallback file (path) after the job's own
    // store could not serve.
    static void reportReadFailure(const std::exception& caught, const CXString& path) noexcept;
    static void reportWriteFailure(const std::exception& caught, const CXString& path) noexcept;
    // A fallback file whose owner may not speak for the job.
    static void reportUntrustedFile(const CXString& path) noexcept;
    // A text the list cannot hold whole.
    static void reportRefusedText(int id) noexcept;
    // Any failure of the print-ready file submission.
    static void reportSubmissionFailure(const std::exception* caught) noexcept;
};
