// One push and pop of an execution context through ExecutionContextLifetime on
// the calling thread's stack, beside its peer: a thread_local vector of
// uniquely owned records holding the same three texts, pushed and popped the
// same way. Both allocate one record per iteration and copy the same strings.
#include "diagnostics/ExecutionContextEntry.h"
#include "diagnostics/ExecutionContextLifetime.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kFile = "C:\\src\\settings\\SettingsImporter.cpp";
constexpr const char* kFunction = "SettingsImporter::ImportPrintTicket";
constexpr const char* kMessage = "importing the user's print ticket";

struct PeerRecord {
    int id;
    std::string file;
    std::string function;
    std::string message;
};

void ExecutionContextLifetimePushPop(benchmark::State& state) {
    UtilitiesDllPerThreadStorage::GetExecutionContextStack(); // created outside the loop
    for (auto _ : state) {
        const ExecutionContextLifetime scope(std::make_unique<ExecutionContextEntry>(
            ECIE_SETTINGS_IMPORTER, 8, kFile, kFunction, 42, false, kMessage));
        benchmark::DoNotOptimize(&scope.GetExecutionContextRef());
    }
}

void ThreadLocalVectorPushPop(benchmark::State& state) {
    thread_local std::vector<std::unique_ptr<PeerRecord>> stack;
    for (auto _ : state) {
        stack.push_back(std::make_unique<PeerRecord>(
            PeerRecord{ECIE_SETTINGS_IMPORTER, kFile, kFunction, kMessage}));
        benchmark::DoNotOptimize(stack.back().get());
        stack.pop_back();
    }
}

BENCHMARK(ExecutionContextLifetimePushPop);
BENCHMARK(ThreadLocalVectorPushPop);

} // namespace

BENCHMARK_MAIN();
