/*
 * Covers the read functions that a class gains by supplying an indexed list. LoadingReader
 * supplies it: the first request builds a list of seven features, later requests reuse it, and a
 * reload drops it so that the next request builds it anew. The typed reads go through that list
 * and report through a found flag whether a usable value was there. Absent features, values marked
 * as not specified and values of another type are each tried against them.
 */
#include "attributes/AttributeBytesReader.h"
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesDataBlobValue.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListValue.h"
#include "attributes/AttributeBytesNewValueId.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesRawList.h"
#include "attributes/AttributeBytesStringValue.h"
#include "attributes/AttributeBytesValueId.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using attributes_test::bytes;
using attributes_test::u16;

// A holder that builds its list on the first request, as a settings manager
// loads its stored settings, and counts how often it was asked.
class LoadingReader final : public AttributeBytesReader {
public:
    const AttributeBytesIndexedList& GetAttributeBytesIndexedListRef() const override {
        return const_cast<LoadingReader*>(this)->GetAttributeBytesIndexedListRef();
    }
    // Each request is counted, but the list is built only while m_list is null. The reference
    // handed out stays usable until a reload destroys the list behind it.
    AttributeBytesIndexedList& GetAttributeBytesIndexedListRef() override {
        ++requests;
        if (!m_list) {
            ++loads;
            m_list = std::make_unique<AttributeBytesIndexedList>();
            load(*m_list);
        }
        return *m_list;
    }
    // Nothing is loaded here; the next request does that. Changes made to the old list are lost
    // with it.
    void ReloadAttributeBytesIndexedList() override { m_list.reset(); }

    int requests = 0;
    int loads = 0;

private:
    // The tests rely on these numbers: features 1 to 7 exist and 100 does not. Feature 2 is the
    // one that is present but not specified, and features 3 and 4 are both options, one holding a
    // number and the other a name.
    static void load(AttributeBytesIndexedList& list) {
        list.AddAttributeBytes(
            AttributeBytes(AttributeBytesFeatureId(1), AttributeBytesIntegerValue(11, true)));
        list.AddAttributeBytes(
            AttributeBytes(AttributeBytesFeatureId(2), AttributeBytesIntegerValue(22, false)));
        list.AddAttributeBytes(AttributeBytes(
            AttributeBytesFeatureId(3), AttributeBytesOptionValue(AttributeBytesValueId(7), true)));
        list.AddAttributeBytes(
            AttributeBytes(AttributeBytesFeatureId(4),
                           AttributeBytesOptionValue(AttributeBytesNewValueId(u"Named"), true)));
        list.AddAttributeBytes(AttributeBytes(AttributeBytesFeatureId(5),
                                              AttributeBytesDataBlobValue(bytes({4, 5}), true)));
        list.AddAttributeBytes(
            AttributeBytes(AttributeBytesFeatureId(6), AttributeBytesStringValue(u"text", true)));
        // A list inside a list: feature 9 can be reached only by first fetching the collection
        // stored under feature 7.
        AttributeBytesRawList nested;
        nested.AddAttributeBytes(
            AttributeBytes(AttributeBytesFeatureId(9), AttributeBytesIntegerValue(99, true)));
        list.AddAttributeBytes(
            AttributeBytes(AttributeBytesFeatureId(7), AttributeBytesListValue(0, nested)));
    }

    // Null means not loaded yet, or dropped by a reload.
    std::unique_ptr<AttributeBytesIndexedList> m_list;
};

TEST(AttributeBytesReader, LoadsOnceAndAsksTheListOncePerOperation) {
    LoadingReader reader;
    EXPECT_FALSE(reader.IsAttributeBytesListEmpty());
    EXPECT_EQ(reader.GetIntegerValueFromAttributeBytes(AttributeBytesFeatureId(1)), 11);
    // One request came from the emptiness check and one from the integer read, so an operation
    // does not go back to the list for each step it takes.
    EXPECT_EQ(reader.requests, 2);
    EXPECT_EQ(reader.loads, 1);
    reader.ReloadAttributeBytesIndexedList();
    EXPECT_TRUE(reader.IsSpecifiedInAttributeBytes(AttributeBytesFeatureId(1)));
    // The reload itself did not load; the lookup after it raised the count from 1 to 2.
    EXPECT_EQ(reader.loads, 2);
}

TEST(AttributeBytesReader, ValueTypesAndSpecifiedFlags) {
    const LoadingReader reader;
    // A missing feature is answered with a type of its own and not with an exception.
    EXPECT_EQ(reader.GetValueTypeFromAttributeBytes(AttributeBytesFeatureId(100)),
              ABVTE_UNSPECIFIED);
    EXPECT_EQ(reader.GetValueTypeFromAttributeBytes(AttributeBytesFeatureId(5)), ABVTE_DATABLOB);
    // Feature 2 is in the list with the value 22, but its flag is off, so the answer is the same
    // as for feature 100, which is absent.
    EXPECT_FALSE(reader.IsSpecifiedInAttributeBytes(AttributeBytesFeatureId(2)));
    EXPECT_TRUE(reader.IsSpecifiedInAttributeBytes(AttributeBytesFeatureId(6)));
    EXPECT_FALSE(reader.IsSpecifiedInAttributeBytes(AttributeBytesFeatureId(100)));
}

TEST(AttributeBytesReader, OptionDefaultsReplaceOnlyTheNotFoundNumber) {
    const LoadingReader reader;
    const auto fallback = static_cast<DataModelIds::tagValueEnum>(77);
    // Starts as true so that the first false can only have been written by the call.
    bool found = true;
    EXPECT_EQ(
        reader.GetOptionValueFromAttributeBytes(AttributeBytesFeatureId(100), fallback, &found),
        77);
    EXPECT_FALSE(found);
    // Feature 1 exists but holds an integer. An option read treats that as not found and gives the
    // fallback.
    EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(AttributeBytesFeatureId(1), fallback, &found),
              77);
    EXPECT_FALSE(found);
    // Feature 4 holds a name, so there is no number to return and the fallback stands in for it.
    // The feature itself was found, which is why the flag is true although the result is the
    // fallback.
    EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(AttributeBytesFeatureId(4), fallback, &found),
              77);
    EXPECT_TRUE(found);
    EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(AttributeBytesFeatureId(3), fallback, &found),
              7);
    // Without a fallback the same named value gives 5001. The name itself is read through the next
    // call.
    EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(AttributeBytesFeatureId(4), &found), 5001);
    EXPECT_EQ(u16(reader.GetNewValueIdFromAttributeBytes(AttributeBytesFeatureId(4), &found)),
              std::u16string(u"Named"));
}

TEST(AttributeBytesReader, TypedReadsFollowTheListRules) {
    const LoadingReader reader;
    bool found = true;
    // A missing blob comes back as an empty buffer, so only the flag can tell it from a stored
    // blob of no bytes.
    EXPECT_TRUE(
        reader.GetDataBlobValueFromAttributeBytes(AttributeBytesFeatureId(100), &found).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(reader.GetDataBlobValueFromAttributeBytes(AttributeBytesFeatureId(5), &found),
              bytes({4, 5}));
    EXPECT_TRUE(found);
    EXPECT_EQ(u16(reader.GetStringValueFromAttributeBytes(AttributeBytesFeatureId(6))),
              std::u16string(u"text"));
    // The stored 22 does not leak out: a value that is not specified reads as 0 and as not found.
    EXPECT_EQ(reader.GetIntegerValueFromAttributeBytes(AttributeBytesFeatureId(2), &found), 0);
    EXPECT_FALSE(found);
    EXPECT_FALSE(reader.GetBooleanValueFromAttributeBytes(AttributeBytesFeatureId(1), &found));
    // Asking an integer feature for a dimension gives a default-constructed Dimension.
    EXPECT_TRUE(reader.GetDimensionValueFromAttributeBytes(AttributeBytesFeatureId(1)) ==
                Dimension());
    (void)reader.GetDateTimeValueFromAttributeBytes(AttributeBytesFeatureId(1), &found);
    EXPECT_FALSE(found);
    AttributeBytesIndexedList nested;
    // ASSERT and not EXPECT, because the next check reads the list that this call fills.
    ASSERT_TRUE(reader.GetCollectionFromAttributeBytes(AttributeBytesFeatureId(7), nested));
    EXPECT_EQ(nested.GetIntegerValue(AttributeBytesFeatureId(9)), 99);
    EXPECT_FALSE(reader.GetCollectionFromAttributeBytesByIndex(0, nested));
}

TEST(AttributeBytesReader, ASharedAttributeOutlivesItsDeletionFromTheList) {
    LoadingReader reader;
    // The test holds one reference and the list takes a second. Deletion and reload can release
    // only the list's share, so the count is back at 1 and the value 5 is still readable.
    KlvSharedPtr<AttributeBytes> mine(
        new AttributeBytes(AttributeBytesFeatureId(50), AttributeBytesIntegerValue(5, true)));
    reader.GetAttributeBytesIndexedListRef().AddAttributeBytes(mine);
    EXPECT_TRUE(reader.GetAttributeBytesIndexedListRef().DeleteAttributesBytes(
        AttributeBytesFeatureId(50)));
    reader.ReloadAttributeBytesIndexedList();
    EXPECT_EQ(mine.use_count(), 1u);
    EXPECT_EQ(
        static_cast<const AttributeBytesIntegerValue&>(mine->GetAttributeBytesValue()).GetValue(),
        5);
    // The rebuilt list comes from load, which knows nothing of feature 50.
    EXPECT_EQ(reader.GetValueTypeFromAttributeBytes(AttributeBytesFeatureId(50)),
              ABVTE_UNSPECIFIED);
}

} // namespace
