// XMutex and XEvent between processes: the retrying wait against a holder in
// another process, abandonment, the event test and the two-handle wait, and
// the access list given to shared objects.
#include "system/processes/XMutex.h"
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/security/ThreadIdentity.h"
#include "support/FreshMachine.h"
#include "system/processes/XEvent.h"
#include "system/security/KernelObjectAccessList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class XMutexTest : public corvane::testing::FreshMachineTest {};

// A child that takes the mutex, says so through an event, then releases it
// when told (or ends without releasing it).
pid_t startHolder(bool releaseBeforeExit) {
    // The fork comes before the child makes anything, so its objects below are opened by name in
    // the child itself, as an unrelated process would do.
    const pid_t pid = fork();
    if (pid == 0) {
        XMutex mutex(CXString(u"holder-mutex"), XMutex::DefaultSecurity);
        // The first argument asks for manual reset and the second gives the starting state, so (1,
        // 0) is an unsignalled event that stays signalled once set.
        XEvent holds(1, 0, CXString(u"holder-holds"), false);
        XEvent release(1, 0, CXString(u"holder-release"), false);
        // The order matters: the mutex is taken first, then announced, so a parent that sees the
        // event knows the mutex is held. The wait then keeps the child alive as the holder for up
        // to ten seconds. A failed step ends the child with status 1, which the parent reads
        // through exitStatusOf.
        if (!mutex.WaitWithRetry(0, 0) || !holds.SetEvent() || release.Wait(10000) != 0) {
            _exit(1);
        }
        if (releaseBeforeExit) {
            mutex.Release();
        }
        // _exit skips the destructors of the locals and the exit handlers copied from the test
        // program. Without a Release above, the mutex is therefore still owned when the process
        // dies, which is what makes it abandoned.
        _exit(0);
    }
    return pid;
}

// Blocks until the child is gone, so callers also use it to order steps. A child killed by a
// signal gives -1, which no exit code from 0 to 255 can equal.
int exitStatusOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(XMutexTest, WaitWithRetryRetriesWhileAnotherProcessHoldsTheMutex) {
    // The events exist before the child starts, and a manual-reset signal lasts, so it makes no
    // difference whether the child signals before or after the parent begins to wait.
    XEvent holds(1, 0, CXString(u"holder-holds"), false);
    XEvent release(1, 0, CXString(u"holder-release"), false);
    const pid_t child = startHolder(true);
    // Past this point the child owns the mutex. Without this step the parent could win the mutex,
    // and the child's single try would end it with status 1.
    ASSERT_EQ(holds.Wait(10000), win::WAIT_OBJECT_0);
    XMutex mutex(CXString(u"holder-mutex"), XMutex::DefaultSecurity);
    const auto start = std::chrono::steady_clock::now();
    // The second argument counts the retries after the first wait: 1 + 2 = 3 waits of 10 ms, hence
    // the 30 ms below.
    EXPECT_FALSE(mutex.WaitWithRetry(10, 2));
    // Three waits of 10 ms each at least.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    ASSERT_TRUE(release.SetEvent());
    // The child has released the mutex and ended before the next wait starts, so that wait does
    // not depend on timing.
    EXPECT_EQ(exitStatusOf(child), 0);
    EXPECT_TRUE(mutex.WaitWithRetry(10, 2));
    mutex.Release();
}

TEST_F(XMutexTest, AHolderThatEndsWithoutReleasingLeavesTheMutexToTheWaiter) {
    XEvent holds(1, 0, CXString(u"holder-holds"), false);
    XEvent release(1, 0, CXString(u"holder-release"), false);
    const pid_t child = startHolder(false);
    ASSERT_EQ(holds.Wait(10000), win::WAIT_OBJECT_0);
    // Opened while the child still lives: a named object disappears with its last handle, and then
    // there would be no abandoned mutex left to wait for.
    XMutex mutex(CXString(u"holder-mutex"), XMutex::DefaultSecurity);
    release.SetEvent();
    EXPECT_EQ(exitStatusOf(child), 0);
    // An abandoned mutex is reported as false although the wait does hand over ownership. False
    // from WaitWithRetry thus covers both a timeout and this case.
    EXPECT_FALSE(mutex.WaitWithRetry(1000, 0));
    // The caller owns it now: it can release it once.
    EXPECT_EQ(win::ReleaseMutex(static_cast<win::HANDLE>(mutex.GetCopyOfOwnedHandle())), win::TRUE);
    // The second release fails because the single wait gave a single ownership, already returned
    // above.
    EXPECT_EQ(win::ReleaseMutex(static_cast<win::HANDLE>(mutex.GetCopyOfOwnedHandle())),
              win::FALSE);
}

TEST_F(XMutexTest, AnUnknownSecurityOptionMakesNoMutex) {
    XMutex mutex(CXString(u"no-mutex"), static_cast<XMutex::SecurityOptions>(2));
    EXPECT_EQ(mutex.GetCopyOfOwnedHandle(), nullptr);
    // Without a handle, Wait answers a code other than WAIT_OBJECT_0, and WaitWithRetry turns it
    // into false even with retries allowed.
    EXPECT_EQ(mutex.Wait(0), 6u);
    EXPECT_FALSE(mutex.WaitWithRetry(0, 3));
}

TEST_F(XMutexTest, CopiesShareTheMutexAndCloseTheirOwnHandles) {
    const std::size_t before = win::HandleTable::process().openCount();
    {
        XMutex first(CXString(u"copied"), XMutex::DefaultSecurity);
        XMutex second(first);
        XMutex third(CXString(u"other"), XMutex::DefaultSecurity);
        third = first;
        // Three objects, three handles: the copy has its own, and the assignment closed the handle
        // to "other" when it took one to "copied". A leak there would give before + 4.
        EXPECT_EQ(win::HandleTable::process().openCount(), before + 3);
        EXPECT_EQ(second.Wait(0), win::WAIT_OBJECT_0);
        EXPECT_EQ(third.Wait(0), win::WAIT_OBJECT_0); // same mutex, same thread
        // A mutex counts the waits of its owning thread, so the two waits need two releases, and
        // either handle may give one back.
        second.Release();
        third.Release();
    }
    EXPECT_EQ(win::HandleTable::process().openCount(), before);
}

// The access entries (type, mask, SID bytes) of a descriptor's DACL.
struct Ace {
    unsigned type;
    win::DWORD mask;
    std::vector<unsigned char> sid;
};

// Walks the bytes of a self-relative descriptor, where offset 16 holds the position of the DACL.
// Nothing is bounds-checked here, so the caller must first make sure that there are at least 20
// bytes and that a DACL is present.
std::vector<Ace> aclOf(const std::vector<unsigned char>& descriptor) {
    // Little-endian: the bytes 20, 0, 0, 0 read as 20.
    auto read32 = [&](std::size_t at) {
        return static_cast<win::DWORD>(descriptor[at] | descriptor[at + 1] << 8 |
                                       descriptor[at + 2] << 16 | descriptor[at + 3] << 24);
    };
    const std::size_t dacl = read32(16);
    const unsigned count = descriptor[dacl + 4] | descriptor[dacl + 5] << 8;
    std::vector<Ace> aces;
    // The entries begin after the list's 8-byte header, whose count was read from bytes 4 and 5.
    std::size_t at = dacl + 8;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t size = descriptor[at + 2] | descriptor[at + 3] << 8;
        aces.push_back(
            {descriptor[at], read32(at + 4),
             std::vector<unsigned char>(descriptor.begin() + static_cast<long>(at) + 8,
                                        descriptor.begin() + static_cast<long>(at + size))});
        // Entries differ in length with their SID, so each one's own size leads to the next. A
        // 12-byte SID makes an entry of 8 + 12 = 20 bytes.
        at += size;
    }
    return aces;
}

// Asks twice: the first call has no buffer and must fail while reporting the size, the second
// fetches the bytes. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::vector<unsigned char> descriptorOf(win::HANDLE handle) {
    constexpr win::DWORD kParts = win::OWNER_SECURITY_INFORMATION | win::DACL_SECURITY_INFORMATION;
    win::DWORD needed = 0;
    EXPECT_FALSE(win::GetKernelObjectSecurity(handle, kParts, nullptr, 0, &needed));
    std::vector<unsigned char> bytes(needed);
    EXPECT_TRUE(win::GetKernelObjectSecurity(handle, kParts, bytes.data(), needed, &needed));
    bytes.resize(needed);
    return bytes;
}

TEST_F(XMutexTest, SharedObjectsGetAnAccessListNotANullDacl) {
    XMutex mutex(CXString(u"shared-list"), XMutex::SharedAccessList);
    ASSERT_NE(mutex.GetCopyOfOwnedHandle(), nullptr);
    XEvent event = XEvent::CreateAllAccessXEvent(1, 0, CXString(u"shared-list-event"), false);
    ASSERT_TRUE(event.IsHandleValid());
    const std::vector<unsigned char> authenticatedUsers = {1, 1, 0, 0, 0, 0, 0, 5, 11, 0, 0, 0};
    struct Case {
        win::HANDLE handle;
        win::DWORD modify;
        win::DWORD all;
    };
    // The event's handle is private to XEvent; reopen it to read its descriptor.
    win::HANDLE eventHandle =
        win::OpenEventW(win::READ_CONTROL | win::SYNCHRONIZE, win::FALSE, u"shared-list-event");
    // Both kinds of object must follow the same pattern; just the mask bits differ between a mutex
    // and an event.
    for (const Case test : {Case{static_cast<win::HANDLE>(mutex.GetCopyOfOwnedHandle()),
                                 win::MUTEX_MODIFY_STATE, win::MUTEX_ALL_ACCESS},
                            Case{eventHandle, win::EVENT_MODIFY_STATE, win::EVENT_ALL_ACCESS}}) {
        const std::vector<unsigned char> descriptor = descriptorOf(test.handle);
        ASSERT_GE(descriptor.size(), 20u);
        EXPECT_EQ(descriptor[2] & 0x04, 0x04) << "a DACL is present";
        const std::vector<Ace> aces = aclOf(descriptor);
        ASSERT_EQ(aces.size(), 4u);
        for (const Ace& ace : aces) {
            EXPECT_EQ(ace.type, 0u);
            // One SID may wait and change the state but gets no further rights; the other entries
            // carry full access.
            if (ace.sid == authenticatedUsers) {
                EXPECT_EQ(ace.mask, win::SYNCHRONIZE | test.modify);
            } else {
                EXPECT_EQ(ace.mask, test.all);
            }
        }
        EXPECT_EQ(aces.front().sid, authenticatedUsers);
    }
    win::CloseHandle(eventHandle);
}

class XEventTest : public corvane::testing::FreshMachineTest {};

TEST_F(XEventTest, IsSetTakesTheSignalOfAnAutoResetEventOnce) {
    XEvent event(0, 1, CXString(u"auto-event"), false);
    ASSERT_TRUE(event.IsHandleValid());
    // IsSet is itself a wait, so on an auto-reset event the first call uses up the signal and the
    // second finds none.
    EXPECT_TRUE(event.IsSet());
    EXPECT_FALSE(event.IsSet());
    EXPECT_TRUE(event.SetEvent());
    EXPECT_TRUE(event.ResetEvent());
    EXPECT_FALSE(event.IsSet());
}

TEST_F(XEventTest, WaitMultipleAnswersTheEventFirst) {
    XEvent event(1, 0, CXString(u"first-event"), false);
    XEvent other(1, 1, CXString(u"other-event"), false);
    win::HANDLE otherHandle = win::OpenEventW(win::SYNCHRONIZE, win::FALSE, u"other-event");
    // The answer is an index: 0 for the event itself, 1 for the other handle. Here just the other
    // one is signalled.
    EXPECT_EQ(event.WaitMultiple(otherHandle, 0), 1u);
    event.SetEvent();
    // With both signalled the lower index wins.
    EXPECT_EQ(event.WaitMultiple(otherHandle, 0), 0u);
    event.ResetEvent();
    other.ResetEvent();
    EXPECT_EQ(event.WaitMultiple(otherHandle, 10), win::WAIT_TIMEOUT);
    win::CloseHandle(otherHandle);
}

TEST_F(XEventTest, AMovedFromEventHoldsNothing) {
    const std::size_t before = win::HandleTable::process().openCount();
    {
        XEvent source(1, 0, CXString(u"moved"), false);
        XEvent target(std::move(source));
        // The source must give up its handle, or both destructors would close the same one.
        EXPECT_FALSE(source.IsHandleValid());
        EXPECT_TRUE(target.IsHandleValid());
        EXPECT_EQ(win::HandleTable::process().openCount(), before + 1);
    }
    EXPECT_EQ(win::HandleTable::process().openCount(), before);
}

TEST_F(XEventTest, AnAllAccessEventOpensAnExistingOneWithItsSecurity) {
    XEvent existing(1, 1, CXString(u"made-before"), false);
    // Asks for auto reset and unsignalled, the opposite of the existing event, so the checks below
    // can tell whose settings won.
    XEvent opened = XEvent::CreateAllAccessXEvent(0, 0, CXString(u"made-before"), false);
    ASSERT_TRUE(opened.IsHandleValid());
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    // Its state stays: still signalled, still manual reset.
    EXPECT_TRUE(opened.IsSet());
    // Asked twice on purpose: an auto-reset event would have lost its signal to the first IsSet.
    EXPECT_TRUE(opened.IsSet());
}

} // namespace
