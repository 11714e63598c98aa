// The headless desktop's clipboard: one thread at a time, blocks owned by the
// clipboard, and what is put on it recorded in desktop.log.
#include "platform/desktop/Clipboard.h"
#include "platform/WinError.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/LastError.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace win;

class Clipboard : public corvane::testing::FreshMachineTest {
protected:
    std::string desktopLog() const {
        std::ifstream in(machineFolder() / "desktop.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Size counts the terminator too, at two bytes a unit: u"x" takes (1 + 1) * 2 = 4 bytes. The block
// is movable, so its handle must be locked to get an address for the copy and unlocked before it
// is handed on. The caller owns the result until SetClipboardData accepts it.
HGLOBAL unicodeText(const std::u16string& text) {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(memory);
    return memory;
}

TEST_F(Clipboard, HoldsUnicodeTextAndRecordsItInTheDesktopLog) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const HGLOBAL memory = unicodeText(u"first line\nzweite Zeile \u00e4");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), memory);
    // The clipboard answers just for the format that was set; Unicode text is not converted to
    // CF_TEXT on request.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
    const std::string log = desktopLog();
    EXPECT_NE(log.find("=== Clipboard"), std::string::npos) << log;
    EXPECT_NE(log.find("| first line\n| zweite Zeile \xc3\xa4\n"), std::string::npos) << log;
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GlobalSize(memory), 0u) << "emptying frees the clipboard's blocks";
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    CloseClipboard();
}

TEST_F(Clipboard, OnlyTheThreadThatOpenedItMayUseIt) {
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    bool openedElsewhere = true;
    DWORD errorElsewhere = 0;
    bool setElsewhere = true;
    std::thread other([&] {
        // The last error belongs to the calling thread, so it is read here, straight after the
        // refused open, and compared on the main thread after the join.
        openedElsewhere = OpenClipboard(nullptr) != FALSE;
        errorElsewhere = GetLastError();
        setElsewhere = SetClipboardData(CF_UNICODETEXT, unicodeText(u"x")) != nullptr;
    });
    other.join();
    EXPECT_FALSE(openedElsewhere);
    EXPECT_EQ(errorElsewhere, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(setElsewhere);
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, RefusesAHandleThatNamesNoBlock) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Allocating and freeing first gives a handle value that was once real but names nothing now.
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 2);
    GlobalFree(memory);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseClipboard();
}

} // namespace
