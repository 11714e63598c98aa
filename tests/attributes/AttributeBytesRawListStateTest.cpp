/*
 * Pins down the byte form of a raw list at its edges. The four signature bytes 0x41 0x42 0x52 0x4C
 * come first, and whatever follows them is held just as it arrived. The tests build a list from
 * bytes, export it again and compare, then offer it states that must be refused and confirm that
 * the export has not changed.
 */
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesRawList.h"

#include <gtest/gtest.h>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

TEST(AttributeBytesRawListState, EmptyListIsTheSignatureAlone) {
    const AttributeBytesRawList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetAttributeBytesRawListState(), bytes({0x41, 0x42, 0x52, 0x4C}));
    EXPECT_TRUE(AttributeBytesRawList(bytes({0x41, 0x42, 0x52, 0x4C})).IsEmpty());
}

TEST(AttributeBytesRawListState, ImportKeepsTheBodyUndecoded) {
    const ByteBuffer state = bytes({0x41, 0x42, 0x52, 0x4C, 0xFF, 0x00});
    const AttributeBytesRawList list(state);
    // Two bytes after the signature are enough to make the list non-empty, whether or not they can
    // be read as an attribute.
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.GetAttributeBytesRawListState(), state);
    EXPECT_TRUE(list == AttributeBytesRawList(list.GetAttributeBytesRawListState()));
    EXPECT_FALSE(list == AttributeBytesRawList());
}

TEST(AttributeBytesRawListState, BadImportsRaiseAndKeepTheContents) {
    AttributeBytesRawList list(bytes({0x41, 0x42, 0x52, 0x4C, 1, 2, 3}));
    const ByteBuffer before = list.GetAttributeBytesRawListState();
    // Three bytes cannot hold the four-byte signature, so the length failure (8) is raised and not
    // the mismatch (52).
    const auto shortState = raisedBy([&] {
        list.ImportAttributeBytesRawListState(bytes({0x41, 0x42, 0x52}));
    });
    EXPECT_EQ(shortState.code, 8);
    // The length is enough here, but the third byte is 0x49 in place of 0x52.
    const auto indexed = raisedBy([&] {
        list.ImportAttributeBytesRawListState(bytes({0x41, 0x42, 0x49, 0x4C}));
    });
    EXPECT_EQ(indexed.code, 52);
    EXPECT_EQ(indexed.message,
              "Import request ignored. This expected signature is missing or doesn't match.");
    EXPECT_EQ(list.GetAttributeBytesRawListState(), before);
    list.DeleteAllAttributeBytes();
    EXPECT_TRUE(list.IsEmpty());
}

} // namespace
