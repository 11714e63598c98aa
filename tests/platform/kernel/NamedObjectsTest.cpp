// Mutexes and events shared between threads and processes: names, reset
// kinds, ownership, abandonment by a killed holder, and the waits on several
// objects at once.
#include "platform/kernel/NamedObjects.h"
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ObjectsSegmentFile.h"
#include "platform/kernel/WaitFunctions.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace win;

class NamedObjectsTest : public corvane::testing::FreshMachineTest {};

// Runs body in a forked child; answers the child's pid.
template <class Body>
pid_t inChild(Body body) {
    // The child leaves through _exit with the body's answer as its status. A plain return would
    // carry on running the tests in the child, and exit would run the parent's exit handlers and
    // flush its copied output a second time.
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    return pid;
}

// Also reaps the child. One ended by a signal gives -1, which differs from all codes a body can
// return through _exit.
int exitStatusOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(NamedObjectsTest, CreatingAnExistingObjectOpensItAndSaysSo) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"corvane-test-event");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Asks for auto reset and an initial signal, the opposite of the first call, so the waits
    // below reveal whose settings hold.
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"corvane-test-event");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The existing state and kind stay: still manual reset and not signalled.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(first));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // The second wait succeeds too, which an auto reset event would not allow.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, u"Local\\corvane-test-event");
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(SetEvent(opened));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    for (HANDLE handle : {first, second, opened}) {
        EXPECT_TRUE(CloseHandle(handle));
    }
    // The last handle closed ends the object.
    HANDLE again = CreateEventW(nullptr, TRUE, FALSE, u"corvane-test-event");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);
}

// A name taken by another kind of object is refused with ERROR_INVALID_HANDLE, for both create and
// open. Names are compared by exact case, so "Shared-Name" is not found, and a backslash is
// refused unless it follows a known prefix.
TEST_F(NamedObjectsTest, NamesAreCheckedAndShareOneNameSpace) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"shared-name");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"shared-name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"shared-name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Shared-Name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"a\\b"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // 261 characters, too long for a name.
    const std::u16string longName(261, u'n');
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, longName.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    HANDLE global = CreateMutexW(nullptr, FALSE, u"Global\\shared-name");
    // Success and not ERROR_ALREADY_EXISTS: the Global name is separate from the unprefixed one,
    // whose mutex is still open.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(global);
    CloseHandle(mutex);
}

TEST_F(NamedObjectsTest, AnAutoResetEventReleasesOneWaitAndAManualOneAll) {
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    // The successful wait before it used up the signal, even with a timeout of zero.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 20), WAIT_TIMEOUT);
    CloseHandle(automatic);
    CloseHandle(manual);
}

TEST_F(NamedObjectsTest, AMutexIsOwnedByOneThreadAndMayBeTakenAgainByIt) {
    // Created as owned, then waited for once more, which makes two holds. Hence two releases
    // succeed below and the third fails with ERROR_NOT_OWNER.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, u"owned");
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // Runs on another thread because ownership belongs to a thread and not to the handle, which
    // both threads share.
    std::thread([mutex] {
        EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    }).join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    std::thread([mutex] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    // The thread ended holding it: abandoned.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    // An abandoned mutex is still granted, so this thread owns it and has to release it.
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

// A thread id is given again once its thread has ended; the new thread must
// not inherit what the dead owner held. The reuse is forged: the record of
// an ended owner gets the ids of this (living) thread, whose start time
// differs.
TEST_F(NamedObjectsTest, AThreadGivenADeadOwnersIdGetsTheMutexAbandonedNotAgain) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"reused-id");
    ASSERT_NE(mutex, nullptr);
    std::thread([mutex] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    // Opens the stored records of the machine folder, so the test can change the owner of the live
    // mutex directly.
    const corvane::testing::ObjectsSegmentFile segment(machineFolder());
    SharedObjectSlot* slot = segment.slotNamed(u"reused-id");
    ASSERT_NE(slot, nullptr);
    // The dead owner's single hold is still recorded; nothing released it when the thread ended.
    ASSERT_EQ(slot->recursion, 1u);
    slot->ownerPid = getpid();
    slot->ownerTid = gettid();
    // Pid and thread id now match the caller, so the release can be refused only by the differing
    // start time.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    // A count of 1 shows that the mutex was taken afresh. Treated as the old owner, the thread
    // would have reached 2, and the second release below would succeed.
    EXPECT_EQ(slot->recursion, 1u);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST_F(NamedObjectsTest, AHolderKilledWithSigkillLeavesTheMutexAbandoned) {
    // The child sets this event once it owns the mutex, so the parent does not try the mutex too
    // early.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"child-holds");
    const pid_t child = inChild([] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, u"killed-holder");
        HANDLE holds = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"child-holds");
        if (mutex == nullptr || WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0 ||
            !SetEvent(holds)) {
            return 1;
        }
        // Sleeps while holding the mutex until SIGKILL arrives, which leaves the process no chance
        // to release anything.
        pause();
        return 0;
    });
    ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"killed-holder");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(mutex, 30), WAIT_TIMEOUT);
    // A waiter already asleep when the holder dies gets the mutex.
    std::thread waiter([mutex] { EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED); });
    // Gives the waiter 20 ms to fall asleep, so that the death has to wake it and is not merely
    // found at the start of the wait.
    usleep(20000);
    kill(child, SIGKILL);
    waiter.join();
    // Reaped only after the waiter has finished: the mutex must count as abandoned while the dead
    // child is still a zombie, whose pid still exists.
    waitpid(child, nullptr, 0);
    // The waiting thread ended holding it as well.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
    CloseHandle(held);
}

TEST_F(NamedObjectsTest, AnEventSetInAnotherProcessWakesTheWaiter) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"cross-process");
    const pid_t child = inChild([] {
        // The delay lets the parent reach its wait first, so the signal has to wake a sleeper in
        // another process.
        usleep(50000);
        HANDLE opened = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"cross-process");
        return opened != nullptr && SetEvent(opened) ? 0 : 1;
    });
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(exitStatusOf(child), 0);
    CloseHandle(event);
}

TEST_F(NamedObjectsTest, WaitingForAnyAnswersTheLowestSignalledIndex) {
    HANDLE events[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                        CreateEventW(nullptr, TRUE, TRUE, nullptr),
                        CreateEventW(nullptr, TRUE, TRUE, nullptr)};
    // The first event is not signalled and the other two are, so the answer is index 1. Once the
    // first is set, it comes before both.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(events[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0);
    for (HANDLE event : events) {
        ResetEvent(event);
    }
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 20), WAIT_TIMEOUT);
    for (HANDLE event : events) {
        CloseHandle(event);
    }
}

TEST_F(NamedObjectsTest, WaitingForAllTakesEveryObjectTogetherOrNone) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[2] = {mutex, event};
    // The mutex is free but the event is not signalled, so the wait for both times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    // The mutex was not taken by the wait that failed.
    std::thread([mutex] {
        // Checked from another thread, since the test's own thread could take a mutex again that
        // it already held and would notice nothing.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        ReleaseMutex(mutex);
    }).join();
    std::thread setter([event] {
        usleep(30000);
        SetEvent(event);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    // The release works only if the wait made this thread the owner. The timeout after it shows
    // that the same wait also used up the auto reset event.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(mutex);
    CloseHandle(event);
}

TEST_F(NamedObjectsTest, BadHandlesAndArgumentsFailTheWait) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A count of zero is refused as a bad argument, although the handle in the array is closed
    // too.
    EXPECT_EQ(WaitForMultipleObjects(0, &event, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(NamedObjectsTest, TheObjectsFollowTheMachineFolder) {
    HANDLE first = CreateMutexW(nullptr, FALSE, u"per-machine");
    {
        // With another machine folder in force the same name is free, although the first mutex is
        // still open.
        corvane::testing::ScopedMachineFolder other;
        HANDLE second = CreateMutexW(nullptr, FALSE, u"per-machine");
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        CloseHandle(second);
    }
    // Points back to the fixture's folder, where the first handle has kept the mutex alive, so the
    // third create finds it.
    setenv("CORVANE_MACHINE_DIR", machineFolder().c_str(), 1);
    HANDLE third = CreateMutexW(nullptr, FALSE, u"per-machine");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(third);
    CloseHandle(first);
}

// Sixteen processes each add one to a number in a file 1000 times, so the total is 16,000 only if
// no two of them ever read the same value. Any overlap under the mutex would lose a count.
TEST_F(NamedObjectsTest, ManyProcessesCountUnderOneMutexExactly) {
    constexpr int kProcesses = 16;
    constexpr int kRounds = 1000;
    const std::string counter = (machineFolder() / "counter").string();
    FILE* file = fopen(counter.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const int zero = 0;
    fwrite(&zero, sizeof zero, 1, file);
    fclose(file);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(inChild([&counter] {
            HANDLE mutex = CreateMutexW(nullptr, FALSE, u"counter-lock");
            // Opened after the fork, so each child has its own file position; one inherited from
            // the parent would be shared and moved by the others.
            FILE* shared = fopen(counter.c_str(), "r+b");
            if (mutex == nullptr || shared == nullptr) {
                return 1;
            }
            for (int round = 0; round < kRounds; ++round) {
                if (WaitForSingleObject(mutex, 30000) != WAIT_OBJECT_0) {
                    return 2;
                }
                int value = 0;
                fseek(shared, 0, SEEK_SET);
                fread(&value, sizeof value, 1, shared);
                ++value;
                // C requires a reposition between reading and writing on one stream, and the new
                // value has to go over the old one.
                fseek(shared, 0, SEEK_SET);
                fwrite(&value, sizeof value, 1, shared);
                // Must come before the release. Otherwise the new value could stay in this
                // process's buffer while the next owner reads the old one from the file.
                fflush(shared);
                ReleaseMutex(mutex);
            }
            fclose(shared);
            return 0;
        }));
    }
    for (const pid_t child : children) {
        // Status 1 means that the mutex or the file could not be opened, 2 that a wait failed or
        // took over 30 seconds.
        EXPECT_EQ(exitStatusOf(child), 0);
    }
    file = fopen(counter.c_str(), "rb");
    int total = 0;
    ASSERT_EQ(fread(&total, sizeof total, 1, file), 1u);
    fclose(file);
    EXPECT_EQ(total, kProcesses * kRounds);
}

} // namespace
