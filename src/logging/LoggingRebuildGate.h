// The gate that keeps logging threads away from the logging objects while the
// facilities are rebuilt. A logging thread passes the gate (Pass) for as long
// as it reads the logging configuration, the processors or the destinations;
// a rebuild closes the gate (Closure), which waits until every thread that
// passed has left and holds newcomers back until it opens again, so no
// logging thread ever reaches an object the rebuild destroys.
//
// One gate serves the process. Passing costs one atomic add on a counter of
// the thread's own slot (no lock, no allocation); a thread that passes while
// already inside passes at once, so nested logging never waits on a rebuild
// that waits on it. The thread that closes the gate does not pass: its own
// messages during the rebuild are dropped, never written half-way.
// Closures nest on the closing thread; closing threads must be serialised by
// the caller (the facilities mutex).
#pragma once

#include "CorvaneExport.h"

namespace KelvoLogging {

class KELVO_API LoggingRebuildGate {
public:
    class KELVO_API Pass {
    public:
        Pass() noexcept;
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        // False for the closing thread: it must not touch the logging objects.
        explicit operator bool() const noexcept { return passed_; }

    private:
        bool passed_;
    };

    class KELVO_API Closure {
    public:
        // Returns once no other thread is inside the gate.
        Closure() noexcept;
        ~Closure();
        Closure(const Closure&) = delete;
        Closure& operator=(const Closure&) = delete;
    };

    // True while the calling thread holds a closure.
    static bool isClosedByThisThread() noexcept;
};

} // namespace KelvoLogging
