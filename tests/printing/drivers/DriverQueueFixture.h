// Test support for the driver queries: a fresh machine whose spooler has
// drivers installed from packages and queues that use them, opened with all
// access.
#pragma once

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::testing {

class DriverQueueFixture : public FreshMachineTest {
protected:
    void TearDown() override {
        for (win::HANDLE printer : opened_) {
            win::ClosePrinter(printer);
        }
    }

    // Installs one driver from a package of its own; the package's folder.
    static std::u16string install(const win::machine::PrinterDriver& driver,
                                  std::vector<win::machine::DriverFile> files = {}) {
        std::u16string folder;
        const std::u16string inf = driver.name + u".inf";
        EXPECT_EQ(win::machine::installPrinterDrivers({inf, std::move(files), {driver}}, &folder),
                  0u);
        return folder;
    }
    static win::machine::PrinterDriver driver(std::u16string name, win::DWORD version,
                                              std::vector<std::u16string> dependentFiles) {
        win::machine::PrinterDriver made;
        made.name = std::move(name);
        made.version = version;
        made.driverPath = u"driver.dll";
        made.dependentFiles = std::move(dependentFiles);
        return made;
    }
    // Adds a queue of that driver and opens it.
    win::HANDLE queue(const std::u16string& name, const std::u16string& driverName) {
        EXPECT_EQ(win::machine::addLocalPrinter({name, driverName, u"USB001", 0}), 0u);
        win::PRINTER_DEFAULTSW defaults{nullptr, nullptr, win::PRINTER_ALL_ACCESS};
        std::u16string opened = name;
        win::HANDLE printer = nullptr;
        EXPECT_TRUE(win::OpenPrinterW(opened.data(), &printer, &defaults)) << win::GetLastError();
        opened_.push_back(printer);
        return printer;
    }
    static void setData(win::HANDLE printer, const char16_t* key, const char16_t* name,
                        win::DWORD type, const std::u16string& units) {
        std::u16string copy = units;
        ASSERT_EQ(win::SetPrinterDataExW(printer, key, name, type,
                                         reinterpret_cast<win::BYTE*>(copy.data()),
                                         static_cast<win::DWORD>(copy.size() * 2)),
                  0u);
    }

private:
    std::vector<win::HANDLE> opened_;
};

} // namespace corvane::testing
