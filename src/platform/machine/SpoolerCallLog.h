// What the emulated print spooler was asked, for test harnesses: each thread
// keeps the names of the spooler calls it made, in order, so a test can say
// "this answer cost one GetPrinterW" or "no spooler call at all"; and a
// reaction can be hung on a call name, run just before every call of that
// name (on whichever thread makes it), so a test can change the spooler
// between two calls of the library, e.g. grow a value between its size query
// and its fetch.
//
// Every spooler function of the stand-in opens with enterSpoolerCall("Name").
// Calls that a reaction makes are neither logged nor reacted to, so a
// reaction may use the spooler freely; nor are calls made while a thread
// ends, after its log has gone (from its thread-local or the process's static
// destructors).
#pragma once

#include "CorvaneExport.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win::machine {

// For the stand-in's spooler functions, first thing: logs the call for the
// calling thread and runs the reaction set for its name, if any. name must
// live as long as the process (a string literal). An exception a reaction
// throws is swallowed: the call goes on as if no reaction had run.
KELVO_API void enterSpoolerCall(std::string_view name) noexcept;

// The calling thread's spooler calls since it last cleared its log, oldest
// first. The log keeps the most recent 4096 names; the counts below are
// exact however many calls were made.
KELVO_API std::vector<std::string> spoolerCallLog();
KELVO_API std::size_t spoolerCallCount() noexcept;
KELVO_API std::size_t spoolerCallCount(std::string_view name) noexcept;
KELVO_API void clearSpoolerCallLog() noexcept;

// From now on reaction runs before every spooler call named name (replacing a
// reaction set for it before); an empty reaction removes it.
KELVO_API void setSpoolerReaction(std::string_view name, std::function<void()> reaction);
KELVO_API void clearSpoolerReactions() noexcept;

// Sets a reaction for the lifetime of the object and removes it at the end.
class ScopedSpoolerReaction {
public:
    ScopedSpoolerReaction(std::string_view name, std::function<void()> reaction) : name_(name) {
        setSpoolerReaction(name_, std::move(reaction));
    }
    ~ScopedSpoolerReaction() { setSpoolerReaction(name_, {}); }
    ScopedSpoolerReaction(const ScopedSpoolerReaction&) = delete;
    ScopedSpoolerReaction& operator=(const ScopedSpoolerReaction&) = delete;

private:
    std::string name_;
};

} // namespace win::machine
