#include "platform/machine/SpoolerCallLog.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace win::machine {
namespace {

constexpr std::size_t kKeptNames = 4096;

// The names are the callers' literals, so the log stores views; the counts
// go on when old names are dropped.
struct ThreadCallLog {
    std::vector<std::string_view> names;
    std::size_t total = 0;
    std::unordered_map<std::string_view, std::size_t> perName;
    bool inReaction = false;
};

// A thread's objects that end after its log (static and thread-local
// destructors make spooler calls too) find the log gone, through a flag that
// has no destructor, rather than a destroyed log.
thread_local bool tLogEnded = false;

struct ThreadLogOwner {
    ThreadCallLog* log = nullptr;
    ~ThreadLogOwner() {
        delete log;
        log = nullptr;
        tLogEnded = true;
    }
};
thread_local ThreadLogOwner tLogOwner;

// Null once the thread's log has ended, or when it cannot be made.
ThreadCallLog* threadLog() noexcept {
    if (tLogEnded) {
        return nullptr;
    }
    if (tLogOwner.log == nullptr) {
        tLogOwner.log = new (std::nothrow) ThreadCallLog;
    }
    return tLogOwner.log;
}

using Reaction = std::shared_ptr<const std::function<void()>>;

// Reactions are rare and calls many: the count lets a call with no reaction
// anywhere skip the lock.
std::mutex gReactionsLock;
std::map<std::string, Reaction, std::less<>> gReactions;
std::atomic<std::size_t> gReactionCount{0};

Reaction reactionFor(std::string_view name) {
    const std::lock_guard<std::mutex> held(gReactionsLock);
    const auto found = gReactions.find(name);
    return found == gReactions.end() ? nullptr : found->second;
}

void record(ThreadCallLog& log, std::string_view name) {
    if (log.names.size() == kKeptNames) {
        log.names.erase(log.names.begin(), log.names.begin() + kKeptNames / 2);
    }
    log.names.push_back(name);
    ++log.perName[name];
}

} // namespace

void enterSpoolerCall(std::string_view name) noexcept {
    ThreadCallLog* const ended = threadLog();
    if (ended == nullptr || ended->inReaction) {
        return;
    }
    ThreadCallLog& log = *ended;
    ++log.total;
    try {
        record(log, name);
        if (gReactionCount.load(std::memory_order_acquire) == 0) {
            return;
        }
        if (const Reaction reaction = reactionFor(name)) {
            log.inReaction = true;
            (*reaction)();
        }
    } catch (...) {
        // A reaction that fails, or a log that cannot grow, leaves the call
        // itself alone.
    }
    log.inReaction = false;
}

std::vector<std::string> spoolerCallLog() {
    const ThreadCallLog* log = threadLog();
    if (log == nullptr) {
        return {};
    }
    return {log->names.begin(), log->names.end()};
}

std::size_t spoolerCallCount() noexcept {
    const ThreadCallLog* log = threadLog();
    return log == nullptr ? 0 : log->total;
}

std::size_t spoolerCallCount(std::string_view name) noexcept {
    const ThreadCallLog* log = threadLog();
    if (log == nullptr) {
        return 0;
    }
    const auto found = log->perName.find(name);
    return found == log->perName.end() ? 0 : found->second;
}

void clearSpoolerCallLog() noexcept {
    if (ThreadCallLog* log = threadLog()) {
        log->names.clear();
        log->perName.clear();
        log->total = 0;
    }
}

void setSpoolerReaction(std::string_view name, std::function<void()> reaction) {
    Reaction shared =
        reaction ? std::make_shared<const std::function<void()>>(std::move(reaction)) : nullptr;
    const std::lock_guard<std::mutex> held(gReactionsLock);
    if (shared) {
        gReactions.insert_or_assign(std::string(name), std::move(shared));
    } else if (const auto found = gReactions.find(name); found != gReactions.end()) {
        gReactions.erase(found);
    }
    gReactionCount.store(gReactions.size(), std::memory_order_release);
}

void clearSpoolerReactions() noexcept {
    const std::lock_guard<std::mutex> held(gReactionsLock);
    gReactions.clear();
    gReactionCount.store(0, std::memory_order_release);
}

} // namespace win::machine
