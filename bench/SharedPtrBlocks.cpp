// The shared-pointer control blocks: KlvSharedPtr and its per-thread pool
// beside std::shared_ptr and malloc/free, for 16-byte blocks.
#include "text/memory/KlvSharedPtr.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void KlvSharedPtrCreateRelease(benchmark::State& state) {
    for (auto _ : state) {
        // The int comes from new, as in the std::shared_ptr peer below, so both sides pay for the
        // same allocation of the object itself.
        KlvSharedPtr<int> pointer(new int(1));
        benchmark::DoNotOptimize(pointer.get());
    }
}
BENCHMARK(KlvSharedPtrCreateRelease);

void StdSharedPtrFromNewCreateRelease(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<int> pointer(new int(1));
        benchmark::DoNotOptimize(pointer.get());
    }
}
BENCHMARK(StdSharedPtrFromNewCreateRelease);

void StdMakeSharedCreateRelease(benchmark::State& state) {
    for (auto _ : state) {
        // One allocation holds both the int and its counts, where a shared_ptr built from new
        // needs two.
        auto pointer = std::make_shared<int>(1);
        benchmark::DoNotOptimize(pointer.get());
    }
}
BENCHMARK(StdMakeSharedCreateRelease);

void KlvSharedPtrCopyRelease(benchmark::State& state) {
    // Lives outside the loop, so a round only takes and drops one more reference and the int is
    // not freed until the benchmark ends.
    KlvSharedPtr<int> original(new int(1));
    for (auto _ : state) {
        KlvSharedPtr<int> copy = original;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(KlvSharedPtrCopyRelease);

void StdSharedPtrCopyRelease(benchmark::State& state) {
    auto original = std::make_shared<int>(1);
    for (auto _ : state) {
        std::shared_ptr<int> copy = original;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(StdSharedPtrCopyRelease);

// Allocate a batch, then release it, so neither allocator just recycles one block.
constexpr int kBatch = 256;

void PoolAllocateRelease(benchmark::State& state) {
    // Fetched once, so the loop times the pool and not the per-thread look-up.
    FixedBlockSizeMemoryPool& pool = UtilitiesDllPerThreadStorage::GetSharedPtrMemoryPool();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = pool.AllocateFromPool(16);
        }
        // Makes the pointers visible to the optimizer as used, so that the allocations cannot be
        // dropped as dead work; MallocFree does the same.
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks) {
            // The size is passed back with the block and must be the 16 it was allocated with.
            pool.ReturnToPool(block, 16);
        }
    }
    // One item is an allocation with its release, 256 per round, so the rate can be compared with
    // MallocFree directly.
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(PoolAllocateRelease);

void MallocFree(benchmark::State& state) {
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = std::malloc(16);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks) {
            std::free(block);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(MallocFree);

} // namespace

BENCHMARK_MAIN();
