#include "logging/BackgroundWorker.h"

#include <utility>

namespace KelvoLogging {

BackgroundWorker::BackgroundWorker(std::function<void()> pass) : pass_(std::move(pass)) {
    thread_ = std::thread([this] { run(); });
}

BackgroundWorker::~BackgroundWorker() {
    if (!thread_.joinable()) {
        return;
    }
    if (isWorkerThread()) {
        // Destroyed by its own pass: nothing can join it, so let it end alone.
        thread_.detach();
        return;
    }
    stopAndJoin();
}

void BackgroundWorker::wake() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A wake-up never takes back a stop request, or the join would wait forever.
    std::uint32_t running = kRun;
    runState_.compare_exchange_strong(running, kRun);
    woken_ = true;
    // A busy worker sees the flag after its pass; only a waiting one needs the
    // (system-call) notification.
    if (waiting_) {
        condition_.notify_all();
    }
}

void BackgroundWorker::stopAndJoin() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        runState_.exchange(kStop);
        condition_.notify_all();
    }
    thread_.join();
}

void BackgroundWorker::run() {
    for (;;) {
        const bool last = runState_.load() == kStop;
        {
            // Wake-ups from here on are for lines this pass may not see.
            const std::lock_guard<std::mutex> lock(mutex_);
            woken_ = false;
        }
        try {
            pass_();
        } catch (...) {
            // The logging path never throws into anyone; a failed pass
            // leaves its lines for the next one.
        }
        if (last) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_ = true;
        condition_.wait(lock, [this] { return woken_ || runState_.load() == kStop; });
        waiting_ = false;
    }
}

} // namespace KelvoLogging
