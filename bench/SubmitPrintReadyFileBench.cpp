// Submitting a print-ready file to a queue, against copying the same file
// with read(2) and write(2) in 64 KiB chunks to a file: the submission adds
// the queue and job set-up, the client job data and the spooler's handle
// checks to the same copy. Sizes of 1 and 64 MiB show the cost is linear.
#include "platform/machine/Machine.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/jobs/SubmitPrintReadyFileToQueue.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The environment variable is set before the first spooler call, so the printer is added with the
// benchmark's own folder in effect.
struct Machine {
    std::filesystem::path folder;
    win::HANDLE printer = nullptr;

    Machine() {
        folder = std::filesystem::temp_directory_path() /
                 ("corvane-submit-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("CORVANE_MACHINE_DIR", folder.c_str(), 1);
        win::machine::addLocalPrinter({u"Bench Printer", u"Driver", u"FILE:", 0});
        // A local, writable string, since OpenPrinterW takes a non-const name.
        std::u16string name = u"Bench Printer";
        win::OpenPrinterW(name.data(), &printer, nullptr);
    }
    ~Machine() {
        // The handle is closed before the folder is removed from under it.
        win::ClosePrinter(printer);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path file(std::int64_t size) const {
        const std::filesystem::path path = folder / ("input-" + std::to_string(size) + ".prn");
        // Each size has its own file name, such as input-1048576.prn, so the input is written on
        // first use and then reused by both benchmarks.
        if (!std::filesystem::exists(path)) {
            std::ofstream out(path, std::ios::binary);
            const std::string block(1 << 20, '\x1b');
            // Writes blocks of 1 MiB and shortens the last one: 1.5 MiB would give one full block
            // and one of 524,288 bytes. The sizes used here are whole blocks, 1 and 64.
            for (std::int64_t left = size; left > 0; left -= block.size()) {
                out.write(block.data(),
                          static_cast<std::streamsize>(std::min<std::int64_t>(left, block.size())));
            }
        }
        return path;
    }
};

Machine& machine() {
    static Machine instance;
    return instance;
}

void SubmitPrintReadyFile(benchmark::State& state) {
    // Creates the input before the loop, so writing it is not timed.
    const std::u16string path = machine().file(state.range(0)).u16string();
    for (auto _ : state) {
        const int result = SubmitPrintReadyFileToQueue(u"Bench Printer", u"Bench", path.c_str(),
                                                       u"RAW", 1, u"bench", 2, 3, u"@PJL\r\n");
        benchmark::DoNotOptimize(result);
        // Clearing the queue is kept out of the timing. Without it the jobs would pile up, and
        // later rounds would run against a longer queue than the first.
        state.PauseTiming();
        std::vector<win::BYTE> jobs(1 << 16);
        win::DWORD needed = 0;
        win::DWORD count = 0;
        // Asks for at most 16 jobs from the start of the queue, which is ample when each round
        // adds one submission. If the call fails, nothing is deleted in this round.
        if (win::EnumJobsW(machine().printer, 0, 16, 1, jobs.data(), 1 << 16, &needed, &count)) {
            for (win::DWORD i = 0; i < count; ++i) {
                // The buffer begins with an array of JOB_INFO_1W records, of which only the job
                // number is needed.
                win::SetJobW(machine().printer,
                             reinterpret_cast<const win::JOB_INFO_1W*>(jobs.data())[i].JobId, 0,
                             nullptr, win::JOB_CONTROL_DELETE);
            }
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void CopyWithReadAndWrite(benchmark::State& state) {
    const std::string source = machine().file(state.range(0)).string();
    const std::string target = (machine().folder / "copy.prn").string();
    // Allocated once; 1 MiB takes 16 full chunks and 64 MiB takes 1,024.
    std::vector<char> chunk(65536);
    for (auto _ : state) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Ends at 0, the end of the file, or at a negative result. Only the bytes just read are
        // written, so a short last chunk is not padded.
        for (ssize_t got; (got = ::read(in, chunk.data(), chunk.size())) > 0;) {
            benchmark::DoNotOptimize(::write(out, chunk.data(), static_cast<std::size_t>(got)));
        }
        ::close(in);
        ::close(out);
        state.PauseTiming();
        // Removed outside the timing, so each round creates a new file, as each submission makes a
        // new job.
        std::filesystem::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Both benchmarks take the same two sizes; with linear cost, the bytes per second stay about level
// between them.
BENCHMARK(SubmitPrintReadyFile)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyWithReadAndWrite)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
