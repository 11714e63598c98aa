// The indexed list against a plain oracle (a vector kept sorted by the
// identifiers' own LessThan) over seeded runs of adds in any order, repeats,
// deletes, replacements and look-ups, with identifiers by number and by name
// mixed; and a list added to out of order, read by several threads at once.
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesCapabilityId.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "attributes/AttributeBytesNewFeatureId.h"
#include "attributes/AttributeBytesValueId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using attributes_test::raisedBy;

// The code a refused add must raise. The seeded test sets it against -1, which raisedBy gives when
// nothing was raised.
constexpr int kDuplicateAttributeId = 43;

// One of a few hundred identifiers of five classes, negative numbers included.
std::unique_ptr<AttributeBytesId> identifierNumber(std::mt19937& random) {
    // The cast comes before the subtraction, so the unsigned remainder 0 to 199 becomes -100 to 99
    // instead of wrapping round.
    const int number = static_cast<int>(random() % 200) - 100;
    switch (random() % 5) {
    case 0:
        return std::make_unique<AttributeBytesFeatureId>(number);
    case 1:
        return std::make_unique<AttributeBytesValueId>(number);
    case 2:
        return std::make_unique<AttributeBytesListOfValuesItemId>(number);
    case 3:
        // The remainder keeps the sign of the number, so -100 gives the pair (-2, -100). The
        // second part still tells all 200 numbers apart.
        return std::make_unique<AttributeBytesCapabilityId>(number % 7,
                                                            static_cast<std::int16_t>(number));
    default: {
        // At most 59 names can arise, from -29 to 29 (-100 gives "Name-10"), so names repeat far
        // more often than numbers do.
        const std::string name = "Name" + std::to_string(number % 30);
        return std::make_unique<AttributeBytesNewFeatureId>(CXString(name.c_str()));
    }
    }
}

// The cast is unchecked: the attribute must hold an integer value, as those put into the lists of
// these tests do.
int valueOf(const AttributeBytes& attribute) {
    return static_cast<const AttributeBytesIntegerValue&>(attribute.GetAttributeBytesValue())
        .GetValue();
}

// The list's behaviour, written plainly.
class Oracle {
public:
    // position() gives the first entry not less than id. If id is not less than that entry either,
    // the two are equal, and the add is refused with the old value kept. Equality is thus settled
    // by LessThan alone.
    bool Add(const AttributeBytesId& id, int value) {
        const auto at = position(id);
        if (at != entries_.end() && !id.LessThan(*at->id)) {
            return false;
        }
        // Inserting at the lower bound keeps the vector sorted, which the next binary search
        // relies on. The entry owns a clone because the caller's identifier lives for one step.
        entries_.insert(at, Entry{id.Clone(), value});
        return true;
    }
    bool Delete(const AttributeBytesId& id) {
        const auto at = position(id);
        if (at == entries_.end() || id.LessThan(*at->id)) {
            return false;
        }
        entries_.erase(at);
        return true;
    }
    // Searches by itself because position() is not const. The pointer leads into the vector, so it
    // holds only until the next Add or Delete.
    const int* Find(const AttributeBytesId& id) const {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                                         [](const Entry& entry, const AttributeBytesId& probe) {
                                             return entry.id->LessThan(probe);
                                         });
        return at == entries_.end() || id.LessThan(*at->id) ? nullptr : &at->value;
    }
    // Identifier states and values in order.
    std::vector<std::pair<ByteBuffer, int>> Walk() const {
        std::vector<std::pair<ByteBuffer, int>> walk;
        for (const Entry& entry : entries_) {
            walk.emplace_back(entry.id->GetTypeAndIdentifierState(), entry.value);
        }
        return walk;
    }

private:
    struct Entry {
        std::unique_ptr<AttributeBytesId> id;
        int value;
    };
    std::vector<Entry>::iterator position(const AttributeBytesId& id) {
        return std::lower_bound(entries_.begin(), entries_.end(), id,
                                [](const Entry& entry, const AttributeBytesId& probe) {
                                    return entry.id->LessThan(probe);
                                });
    }
    std::vector<Entry> entries_;
};

// Gives the same shape as Oracle::Walk, identifier bytes with value, so that one comparison checks
// order, identity and values together.
std::vector<std::pair<ByteBuffer, int>> walkOf(const AttributeBytesIndexedList& list) {
    std::vector<std::pair<ByteBuffer, int>> walk;
    for (auto it = list.GetIndexedListIterator(); list.IsValidIndexedListIterator(it);
         list.IncrementIndexedListIterator(it)) {
        const AttributeBytes& attribute = list.GetAttributeBytesRefFromIndexedListIterator(it);
        walk.emplace_back(attribute.GetAttributeBytesId().GetTypeAndIdentifierState(),
                          valueOf(attribute));
    }
    return walk;
}

TEST(AttributeBytesIndexedListOrder, AgreesWithASortedVectorOverSeededRuns) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        AttributeBytesIndexedList list;
        Oracle oracle;
        // Some runs read rarely (long stretches of waiting adds), some often
        // (the hash index made early and kept up to date).
        const unsigned readEvery = seed % 3 == 0 ? 2 : 40;
        for (int step = 0; step < 800; ++step) {
            const std::unique_ptr<AttributeBytesId> id = identifierNumber(random);
            const unsigned what = random() % 10;
            // Of ten draws six add, two delete, one replaces and one (9) changes nothing, leaving
            // just the look-up below.
            if (what < 6) {
                const int value = step;
                const bool added = oracle.Add(*id, value);
                const int raised = raisedBy([&] {
                                       list.AddAttributeBytes(AttributeBytes(
                                           *id, AttributeBytesIntegerValue(value, true)));
                                   }).code;
                ASSERT_EQ(raised, added ? -1 : kDuplicateAttributeId) << "step " << step;
            } else if (what < 8) {
                ASSERT_EQ(list.DeleteAttributesBytes(*id), oracle.Delete(*id)) << "step " << step;
            } else if (what < 9) {
                // A replacement is a delete, whose answer does not matter, and then an add, which
                // cannot fail any more. So SetAttributeBytes must also insert an identifier that
                // is not there yet. The negated step tells a replaced value from an added one.
                oracle.Delete(*id);
                oracle.Add(*id, -step);
                list.SetAttributeBytes(*id, AttributeBytesIntegerValue(-step, true));
            }
            // Looks up the identifier this step has just worked on: after a delete both sides must
            // miss, after a refused add both must still give the earlier value.
            if (step % readEvery == 0) {
                const int* expected = oracle.Find(*id);
                const AttributeBytes* found = list.GetAttributeBytesPtr(*id);
                ASSERT_EQ(found != nullptr, expected != nullptr) << "step " << step;
                if (found != nullptr) {
                    ASSERT_EQ(valueOf(*found), *expected) << "step " << step;
                }
            }
            // Runs at steps 199, 399, 599 and 799. A copy of the list must give the same walk as
            // the list itself.
            if (step % 200 == 199) {
                ASSERT_EQ(walkOf(list), oracle.Walk()) << "step " << step;
                ASSERT_EQ(walkOf(AttributeBytesIndexedList(list)), oracle.Walk());
            }
        }
        EXPECT_EQ(walkOf(list), oracle.Walk());
        EXPECT_EQ(list.GetNumberOfAttributeBytes(), oracle.Walk().size());
    }
}

TEST(AttributeBytesIndexedListOrder, ARepeatAmongWaitingAddsRaisesAndKeepsTheList) {
    AttributeBytesIndexedList list;
    // Each value equals its feature number, so the values read at the end show both the order and
    // which entry survived.
    for (const int feature : {50, 10, 40, 20}) {
        list.AddAttributeBytes(AttributeBytes(AttributeBytesFeatureId(feature),
                                              AttributeBytesIntegerValue(feature, true)));
    }
    // 20 waits unsorted; repeating it (and the sorted 50) raises at once.
    for (const int feature : {20, 50}) {
        // The repeats carry the value 0. Had one replaced or joined the stored entry, a 0 would
        // turn up in the walk below.
        EXPECT_EQ(raisedBy([&] {
                      list.AddAttributeBytes(AttributeBytes(AttributeBytesFeatureId(feature),
                                                            AttributeBytesIntegerValue(0, true)));
                  }).code,
                  kDuplicateAttributeId);
    }
    std::vector<int> values;
    for (const auto& entry : walkOf(list)) {
        values.push_back(entry.second);
    }
    EXPECT_EQ(values, (std::vector<int>{10, 20, 40, 50}));
}

TEST(AttributeBytesIndexedListOrder, ThreadsReadingAListAddedToOutOfOrderAgree) {
    // The first readers sort the waiting adds in and make the index, at once.
    constexpr int kCount = 2000;
    std::vector<int> features(kCount);
    for (int i = 0; i < kCount; ++i) {
        features[static_cast<std::size_t>(i)] = i;
    }
    // The fixed seed gives all four rounds the same adding order. What may differ between rounds
    // is how the threads interleave.
    std::shuffle(features.begin(), features.end(), std::mt19937(5));
    for (int round = 0; round < 4; ++round) {
        // A new list for every round, since one that has been read no longer has its first read
        // ahead of it.
        AttributeBytesIndexedList list;
        for (const int feature : features) {
            list.AddAttributeBytes(AttributeBytes(AttributeBytesFeatureId(feature),
                                                  AttributeBytesIntegerValue(feature, true)));
        }
        // Each thread writes just its own element and the vector is not resized while they run, so
        // the counters need no lock.
        std::vector<int> misses(4, 0);
        std::vector<std::thread> readers;
        for (int reader = 0; reader < 4; ++reader) {
            // The reader number is captured by value because the loop goes on changing it. The
            // rest is captured by reference and outlives the threads, which are joined within the
            // round.
            readers.emplace_back([&, reader] {
                // Readers 0, 1 and 2 together cover every feature. Reader 3 starts at 3 and
                // repeats the path of reader 0, so the same entries are looked up by two threads.
                for (int feature = reader; feature < kCount; feature += 3) {
                    const AttributeBytes* found =
                        list.GetAttributeBytesPtr(AttributeBytesFeatureId(feature));
                    // Adds 1 for a missing entry or a wrong value; the null test comes first and
                    // guards the dereference.
                    misses[static_cast<std::size_t>(reader)] +=
                        found == nullptr || valueOf(*found) != feature;
                }
                misses[static_cast<std::size_t>(reader)] +=
                    list.GetNumberOfAttributeBytes() != static_cast<unsigned>(kCount);
            });
        }
        // Joining must come before the counters are compared and before the list goes out of
        // scope.
        for (std::thread& reader : readers) {
            reader.join();
        }
        EXPECT_EQ(misses, std::vector<int>(4, 0));
        const auto walk = walkOf(list);
        ASSERT_EQ(walk.size(), static_cast<std::size_t>(kCount));
        // Value and feature number are equal, so ascending values mean ascending identifiers. The
        // size check above rules out lost entries.
        EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        }));
    }
}

} // namespace
