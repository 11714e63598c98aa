// Several threads spool to one printer at once, each through a handle of its
// own: every job gets its own id and exactly its own bytes.
#include "platform/machine/Machine.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;

// Runs several complete print jobs side by side on one printer and then reads each spool file back
// to see that nothing was lost or mixed.
class SpoolerJobsConcurrently : public corvane::testing::FreshMachineTest {};

TEST_F(SpoolerJobsConcurrently, ThreadsSpoolTheirOwnJobs) {
    ASSERT_EQ(machine::addLocalPrinter({u"Shared Printer", u"Driver", u"USB001", 0}), 0u);
    constexpr int kThreads = 4;
    constexpr int kWrites = 50;
    // One slot for each thread, so no lock is needed. A slot stays 0 if its thread could not open
    // the printer.
    std::vector<DWORD> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            std::u16string name = u"Shared Printer";
            HANDLE printer = nullptr;
            if (!OpenPrinterW(name.data(), &printer, nullptr)) {
                return;
            }
            std::u16string document = u"Doc";
            DOC_INFO_1W info{document.data(), nullptr, nullptr};
            ids[t] = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
            // Length and letter both depend on the thread: thread 2 writes 1002 times 'c', 50
            // times over, 50100 bytes in all. A stray or missing chunk therefore changes the
            // content.
            std::string chunk(1000 + t, static_cast<char>('a' + t));
            for (int i = 0; i < kWrites; ++i) {
                DWORD written = 0;
                WritePrinter(printer, chunk.data(), static_cast<DWORD>(chunk.size()), &written);
            }
            EndDocPrinter(printer);
            ClosePrinter(printer);
        });
    }
    // The threads write into ids by reference, so all must have finished before it is read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A set drops duplicates, so its size equals the thread count only if all ids differ.
    EXPECT_EQ(std::set<DWORD>(ids.begin(), ids.end()).size(), static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        std::vector<BYTE> bytes;
        ASSERT_EQ(machine::spooledBytes(u"Shared Printer", ids[t], bytes), 0u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  std::string(static_cast<std::size_t>((1000 + t) * kWrites),
                              static_cast<char>('a' + t)));
    }
}

} // namespace
