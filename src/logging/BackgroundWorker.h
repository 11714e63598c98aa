// The worker thread of a LogMessageBackgroundThreadProcessor: it passes over
// the processor's queue, waits until it is woken or told to stop, and makes
// one last pass after the stop request, so that everything queued before the
// stop is written.
//
// A wake-up given while the worker is in the middle of a pass is remembered
// (a flag set under the worker's mutex and cleared before each pass), so a
// line queued between the pass's last look at the queue and the wait is
// never left unwritten.
//
// The destructor stops and joins a thread that still runs, so a joinable
// thread is never destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace KelvoLogging {

class BackgroundWorker {
public:
    static constexpr std::uint32_t kRun = 1;
    static constexpr std::uint32_t kStop = 2;

    // Starts the thread, which calls pass for each pass over the queue.
    // Throws std::system_error when the thread cannot be started.
    explicit BackgroundWorker(std::function<void()> pass);
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Sets the run state to run unless a stop was asked for, and wakes the thread.
    void wake();
    // Asks for the last pass and joins the thread. Joining from the worker
    // itself throws the thread library's error.
    void stopAndJoin();
    bool isWorkerThread() const noexcept { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    std::function<void()> pass_;
    std::atomic<std::uint32_t> runState_{kRun};
    std::condition_variable condition_;
    std::mutex mutex_;
    bool woken_ = false;   // guarded by mutex_
    bool waiting_ = false; // guarded by mutex_: the thread is in its wait
    std::thread thread_;
};

} // namespace KelvoLogging
