// TimingMessageLog: the texts of the performance-timing messages and their way
// to the logging facility. Each message goes at verbosity level 0 with the
// category mask KC_UTILDLL, and is built only after the facility has said a
// destination accepts such a message.
//
// An accepted message is handed to the facility (addLogMessageWorker); every
// message offered is also shown to the recorder a test installs, so the
// warnings and their texts can be checked without a destination.
#pragma once

#include "CorvaneExport.h"
#include "text/CPString.h"

#include <cstdint>
#include <functional>
#include <string>

class KELVO_API TimingMessageLog {
public:
    // Receives (function, text) of every message offered, accepted or not.
    using Recorder = std::function<void(const char* function, const std::string& text)>;

    // Offers a message; buildText runs only when a destination accepts it or
    // a recorder is installed.
    static void Offer(const char* function, const std::function<CPString()>& buildText);
    static bool IsAcceptedByLogging() noexcept;

    static CPString Separator();
    static CPString GapWarning(double gapMilliseconds, std::uint32_t threshold);
    static CPString StartMessage(std::int32_t level, double gapMilliseconds,
                                 const CPString& functionName, const CPString& message);
    static CPString UnmeasuredTimeWarning(double unmeasuredMilliseconds,
                                          double measuredMilliseconds, double elapsedMilliseconds,
                                          std::uint32_t threshold);
    static CPString ClosingMessage();

    // For tests: installs (or, with an empty recorder, removes) the recorder.
    // Not to be changed while timing scopes run on other threads.
    static void SetRecorder(Recorder recorder);
};
