/*
 * Checks how an observer and the counted references it hands out live and die together.
 * RecordingObserver stores the priorities it is called with and can raise a flag from its
 * destructor, so delivery and deletion both show from outside. The cases take references through
 * GetObserverRef, send through ProcessNotification, then destroy either the observer or a
 * reference that owns it. Cases that need an observer with id 0 run through inFreshProcess,
 * because the ids come from one counter per process.
 */
#include "system/com/INotification.h"
#include "system/com/IObserver.h"
#include "system/com/ObserverRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class Ping : public INotification {};

// Records the priorities it was notified with; tells a flag when it goes.
class RecordingObserver : public IObserver {
public:
    // The flag belongs to the caller and must outlive the observer; null means that nobody wants
    // to be told.
    explicit RecordingObserver(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    // A copy shares the flag pointer, so the first of the two objects to go already raises the
    // flag.
    RecordingObserver(const RecordingObserver&) = default;
    ~RecordingObserver() override {
        if (destroyed_ != nullptr) {
            *destroyed_ = true;
        }
    }
    void HandleNotification(const INotification&, unsigned int priority) override {
        priorities.push_back(priority);
    }
    std::vector<unsigned int> priorities;

private:
    bool* destroyed_;
};

using OrderedRefs = std::multiset<ObserverRefPtr, SharedPtrCompare<ObserverRef>>;

// The id counter is process-wide, so cases that need the first observers run
// in a process of their own.
void inFreshProcess(void (*body)()) {
    // The threadsafe style runs the test binary again for the child instead of only forking, so
    // the id counter starts from its first value and not from where the parent has got to.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failures noted in the child do not reach the parent by themselves, so the exit code carries
    // them: 1 after a failed expectation, otherwise 0, the one code accepted here. The empty
    // pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Observer, IdsRunInConstructionOrderAndACopyGetsANewOne) {
    inFreshProcess([] {
        RecordingObserver first;
        RecordingObserver second;
        RecordingObserver third;
        EXPECT_EQ(first.GetObserverId(), 0u);
        EXPECT_EQ(second.GetObserverId(), 1u);
        EXPECT_EQ(third.GetObserverId(), 2u);
        RecordingObserver copy(second);
        EXPECT_EQ(copy.GetObserverId(), 3u);
        copy = first;
        EXPECT_EQ(copy.GetObserverId(), 3u) << "assignment keeps the id";
    });
}

TEST(Observer, ReferencesOrderByPriorityThenObserverId) {
    RecordingObserver a;
    RecordingObserver b;
    OrderedRefs refs;
    // The insertion order (5, a), (1, b), (3, a), (1, a) differs from the expected one. The two
    // references of priority 1 are told apart by id, and a comes first because it was constructed
    // before b.
    refs.insert(a.GetObserverRef(5));
    refs.insert(b.GetObserverRef(1));
    refs.insert(a.GetObserverRef(3));
    refs.insert(a.GetObserverRef(1));
    std::vector<std::pair<unsigned, unsigned>> order;
    for (const ObserverRefPtr& ref : refs) {
        order.emplace_back(ref->GetObserverPriority(), ref->GetObserverId());
    }
    const std::vector<std::pair<unsigned, unsigned>> expected = {{1, a.GetObserverId()},
                                                                 {1, b.GetObserverId()},
                                                                 {3, a.GetObserverId()},
                                                                 {5, a.GetObserverId()}};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(*a.GetObserverRef(7) == *a.GetObserverRef(7));
    EXPECT_FALSE(*a.GetObserverRef(7) == *b.GetObserverRef(7));
}

TEST(Observer, NotificationsArriveWithTheReferencesPriority) {
    RecordingObserver observer;
    ObserverRefPtr ref = observer.GetObserverRef(4);
    EXPECT_EQ(ref.use_count(), 2u) << "the observer keeps one count";
    // The 99 passed here must not reach the observer; it is told the 4 that its reference was made
    // with.
    ref->ProcessNotification(Ping(), 99);
    EXPECT_EQ(observer.priorities, std::vector<unsigned>{4});
}

// Every reference handed out is dead once the observer is gone, and calls
// nothing. Checked for an observer with id 0 too, whose second reference of a
// priority it already has is not kept by the observer.
void expectAllReferencesDeadAfterDestruction() {
    // Declared outside the block so that the references outlive the observer and can be asked
    // afterwards.
    std::vector<ObserverRefPtr> refs;
    {
        RecordingObserver observer;
        refs.push_back(observer.GetObserverRef(2));
        refs.push_back(observer.GetObserverRef(2));
        refs.push_back(observer.GetObserverRef(8));
        for (const ObserverRefPtr& ref : refs) {
            EXPECT_TRUE(ref->DoesObserverExist());
        }
    }
    for (const ObserverRefPtr& ref : refs) {
        EXPECT_FALSE(ref->DoesObserverExist()) << "priority " << ref->GetObserverPriority();
        ref->ProcessNotification(Ping(), 0); // would touch freed memory under ASan
    }
}

TEST(Observer, ReferencesOfTheFirstObserverDieWithIt) {
    inFreshProcess([] {
        std::vector<ObserverRefPtr> refs;
        {
            RecordingObserver observer;
            ASSERT_EQ(observer.GetObserverId(), 0u);
            refs.push_back(observer.GetObserverRef(2));
            refs.push_back(observer.GetObserverRef(2));
            EXPECT_EQ(refs[1].use_count(), 1u) << "the second one is not kept by the observer";
        }
        EXPECT_FALSE(refs[0]->DoesObserverExist());
        // The observer holds no count on this reference, yet its destruction must reach it too.
        EXPECT_FALSE(refs[1]->DoesObserverExist());
        refs[1]->ProcessNotification(Ping(), 0);
        expectAllReferencesDeadAfterDestruction();
    });
}

TEST(Observer, ReferencesOfLaterObserversDieWithThem) {
    RecordingObserver earlier; // whatever ran before, this one is not the first
    expectAllReferencesDeadAfterDestruction();
}

TEST(Observer, OwningReferenceDeletesItsObserverOnlyWhileItExists) {
    // Here the observer goes first, by hand, while an owning reference is still alive.
    inFreshProcess([] {
        bool destroyed = false;
        auto* first = new RecordingObserver(&destroyed);
        ObserverRefPtr kept = first->GetObserverRef(1);
        ObserverRefPtr owner = first->GetObserverRef(1); // not kept by the id-0 observer
        owner->TakeOwnership();
        delete first;
        EXPECT_TRUE(destroyed);
        EXPECT_FALSE(kept->DoesObserverExist());
        EXPECT_FALSE(owner->DoesObserverExist());
        owner.reset(); // the observer is gone already: nothing to delete again
    });
    // A new child process gives this observer id 0 again. This time the owning reference goes
    // first and takes the observer with it.
    inFreshProcess([] {
        bool destroyed = false;
        auto* observer = new RecordingObserver(&destroyed);
        ObserverRefPtr kept = observer->GetObserverRef(1);
        ObserverRefPtr owner = observer->GetObserverRef(1);
        owner->TakeOwnership();
        // The observer kept only the first reference of priority 1, so this drops the last count
        // on the owner. The observer is deleted, and the other reference must learn of it.
        owner.reset();
        EXPECT_TRUE(destroyed) << "the owning reference deleted its observer";
        EXPECT_FALSE(kept->DoesObserverExist());
    });
}

TEST(Observer, DumpTexts) {
    RecordingObserver observer;
    const std::string text = observer.GetDumpDisplayString(true).utf8StdString();
    // With position 0, rfind can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("IObserver ", 0), 0u) << text;
    EXPECT_NE(text.find("RecordingObserver"), std::string::npos) << text;
    EXPECT_TRUE(observer.GetObserverRef(1)->GetDumpDisplayString(false).utf8StdString().empty());
}

} // namespace
