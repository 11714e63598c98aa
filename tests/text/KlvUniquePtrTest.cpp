/*
 * Follows one object after another through move, reset, release and adoption from std::unique_ptr,
 * with a static counter showing when each is deleted, and checks the set comparer.
 */
#include "text/memory/KlvUniquePtr.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Counted {
    explicit Counted(int v) : value(v) { ++live; }
    ~Counted() { --live; }
    bool operator<(const Counted& other) const { return value < other.value; }
    int value;
    static inline int live = 0;
};

TEST(KlvUniquePtr, OwnsAloneAndHandsOwnershipOnByMoveOrRelease) {
    // There is no fixture here, so the test clears the shared counter itself.
    Counted::live = 0;
    {
        KlvUniquePtr<Counted> owner(new Counted(1));
        KlvUniquePtr<Counted> next(std::move(owner));
        EXPECT_FALSE(owner);
        EXPECT_EQ(next->value, 1);
        // Deletes object 1 while taking object 2, which leaves one alive.
        next.reset(new Counted(2));
        EXPECT_EQ(Counted::live, 1);
        Counted* released = next.release();
        EXPECT_FALSE(next);
        // After release() nothing owns the object until this adopts it; the closing brace then
        // deletes it.
        KlvUniquePtr<Counted> fromStd{std::unique_ptr<Counted>(released)};
        EXPECT_EQ(fromStd->value, 2);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(KlvUniquePtr, ComparerOrdersByObjectWithEmptyPointersFirst) {
    std::set<KlvUniquePtr<Counted>, UniquePtrCompare<Counted>> ordered;
    for (int value : {4, 2, 9}) {
        ordered.insert(KlvUniquePtr<Counted>(new Counted(value)));
    }
    ordered.insert(KlvUniquePtr<Counted>());
    std::vector<int> seen;
    for (const auto& p : ordered) {
        seen.push_back(p ? p->value : -1);
    }
    EXPECT_EQ(seen, (std::vector<int>{-1, 2, 4, 9}));
}

} // namespace
