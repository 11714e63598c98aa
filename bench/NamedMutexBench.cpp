// An uncontended wait and release of a named mutex of the emulated machine,
// beside its peers: a process-shared robust pthread mutex (the lock the named
// mutex is built over) and an flock on a file, each taken and released once
// per iteration by one thread.
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/WaitFunctions.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string benchFolder() {
    static const std::string folder = [] {
        std::string pattern = "/tmp/corvane-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        setenv("CORVANE_MACHINE_DIR", pattern.c_str(), 1);
        return pattern;
    }();
    return folder;
}

void NamedMutexWaitRelease(benchmark::State& state) {
    benchFolder();
    win::HANDLE mutex = win::CreateMutexW(nullptr, win::FALSE, u"bench-mutex");
    for (auto _ : state) {
        benchmark::DoNotOptimize(win::WaitForSingleObject(mutex, win::INFINITE));
        win::ReleaseMutex(mutex);
    }
    win::CloseHandle(mutex);
}

void PthreadRobustSharedMutex(benchmark::State& state) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &attributes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pthread_mutex_lock(&mutex));
        pthread_mutex_unlock(&mutex);
    }
    pthread_mutex_destroy(&mutex);
    pthread_mutexattr_destroy(&attributes);
}

void FlockOnAFile(benchmark::State& state) {
    const std::string file = benchFolder() + "/flock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    for (auto _ : state) {
        benchmark::DoNotOptimize(::flock(fd, LOCK_EX));
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
}

} // namespace

BENCHMARK(NamedMutexWaitRelease);
BENCHMARK(PthreadRobustSharedMutex);
BENCHMARK(FlockOnAFile);
BENCHMARK_MAIN();
