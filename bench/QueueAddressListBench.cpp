// The list function of the flat queue-address functions over 200 and 2,000
// queue names that do not open, beside appending the same lines to a
// std::u16string: the list's cost must grow with the number of names as the
// peer's does, so the ratio at 2,000 is no worse than at 200.
#include "platform/com/TaskMemory.h"
#include "printing/addresses/QueueAddressFunctions.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Machine {
    std::filesystem::path folder;

    Machine() {
        folder = std::filesystem::temp_directory_path() /
                 ("corvane-queue-address-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("CORVANE_MACHINE_DIR", folder.c_str(), 1);
    }
    ~Machine() { std::filesystem::remove_all(folder); }
};

Machine& machine() {
    static Machine instance;
    return instance;
}

std::u16string nameOf(int index) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "Missing-%05d", index);
    return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

// The names in ascending order, as the function sorts them.
std::u16string listOf(int count) {
    std::u16string list;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            list += u'\n';
        }
        list += nameOf(i);
    }
    return list;
}

void ListOfQueuesThatDoNotOpen(benchmark::State& state) {
    machine();
    const std::u16string list = listOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        win::WCHAR* text = nullptr;
        win::DWORD length = 0;
        benchmark::DoNotOptimize(
            GetMultiplePrinterIpOrHostNameAndPortMonitorNameAndSnmpReadCommunityNameStandardMethod(
                list.c_str(), &text, &length, true));
        win::CoTaskMemFree(text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: the same lines, appended to a std::u16string.
void AppendingTheSameLines(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::u16string text;
        for (int i = 0; i < count; ++i) {
            if (!text.empty()) {
                text += u'\n';
            }
            text += nameOf(i);
            text += u",,0,,-1";
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(ListOfQueuesThatDoNotOpen)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppendingTheSameLines)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
