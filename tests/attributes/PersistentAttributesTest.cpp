/*
 * Exercises the stored form of attribute groups: a 16-byte header with the writer's version,
 * followed by a compressed serialisation of the name spaces. The helpers build such states layer
 * by layer, so a test can damage the header, the compressed stream or the serialised groups
 * separately. An import either decodes at once or, when told to defer, checks the header, keeps
 * the bytes and leaves decoding to the first read, which moves decoding errors to that read. A
 * further flag chooses between raising an error and returning false, but several decoding failures
 * raise regardless of it.
 */
#include "attributes/PersistentAttributes.h"
#include "AttributeBytesTestSupport.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesStringValue.h"
#include "attributes/AttributeBytesValueId.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"
#include "compression/ZlibCompressedBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using attributes_test::bytes;
using attributes_test::raisedBy;

// The first four bytes hold the header size, 16, low byte first. The last eight hold the version
// as four two-byte numbers, also low byte first: 0x0008, 0x009E, 0, 0 is 8.158.0.0.
const ByteBuffer kCurrentHeader = bytes({0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x07, 0x20, 0x08, 0x00,
                                         0x9E, 0x00, 0x00, 0x00, 0x00, 0x00});

// Level -1 is zlib's default compression level. The returned state includes the footer after the
// stream, not just the stream.
ByteBuffer compressedState(const ByteBuffer& data) {
    return ZlibCompressedBuffer::CreateWithUncompressedData(data, -1)->GetCompressedBufferState();
}

// A header followed by the compressed-buffer state of data.
ByteBuffer persisted(const ByteBuffer& data, const ByteBuffer& header = kCurrentHeader) {
    ByteBuffer state = header;
    state.append(compressedState(data));
    return state;
}

ByteBuffer nameSpacesState(const AttributeBytesNameSpaces& set) {
    ByteBuffer state;
    set.GetAttributeBytesNameSpacesState(state);
    return state;
}

// Value kinds rotate with the index: 0 is an integer, 1 an option, 2 a string, 3 an integer again.
// Three entries therefore cover every kind, and equal counts give equal lists, which lets tests
// compare against a freshly built one.
AttributeBytesRawList settingsList(int count) {
    AttributeBytesRawList list;
    for (int i = 0; i < count; ++i) {
        const AttributeBytesFeatureId id(i);
        if (i % 3 == 0) {
            list.AddAttributeBytes(AttributeBytes(id, AttributeBytesIntegerValue(i, true)));
        } else if (i % 3 == 1) {
            list.AddAttributeBytes(
                AttributeBytes(id, AttributeBytesOptionValue(AttributeBytesValueId(i), true)));
        } else {
            list.AddAttributeBytes(AttributeBytes(id, AttributeBytesStringValue(u"Letter", true)));
        }
    }
    return list;
}

TEST(PersistentAttributes, DefaultStateIsTheCurrentHeaderAndTheEmptySetCompressed) {
    const PersistentAttributes empty;
    const ByteBuffer state = empty.GetPersistentAttributesState();
    // Guards the fixed offsets below: 16 header bytes, 2 bytes of zlib header and a 13-byte footer
    // must fit with some compressed data between them.
    ASSERT_GT(state.size(), 16u + 2u + 13u);
    EXPECT_EQ(ByteBuffer(state.data(), 16), kCurrentHeader);
    // 0x78 0x9C is the usual zlib stream header for the default compression level.
    EXPECT_EQ(state[16], 0x78);
    EXPECT_EQ(state[17], 0x9C);
    EXPECT_EQ(
        ByteBuffer(state.data() + state.size() - 13, 13),
        bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x14, 0x43, 0x4F, 0x4D, 0x35}));
    EXPECT_EQ(empty.GetPersistentAttributesStateSize(), state.getDword());
    EXPECT_TRUE(empty.GetAttributeBytesNameSpaces().IsEmpty());
    // The list starts with two entries so that the check proves a missing group empties the output
    // instead of leaving it alone.
    AttributeBytesRawList out = settingsList(2);
    empty.GetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(),
                                            out);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(PersistentAttributes, SixNameSpaceIdentifiers) {
    EXPECT_EQ(PersistentAttributes::GetDataModelDocPropNameSpaceId().GetNameSpaceId(), 1);
    EXPECT_EQ(PersistentAttributes::GetDataModelDevicePropNameSpaceId().GetNameSpaceId(), 2);
    EXPECT_EQ(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId().GetNameSpaceId(), 3);
    EXPECT_EQ(PersistentAttributes::GetSavedSettingsNameSpaceId().GetNameSpaceId(), 4);
    EXPECT_EQ(PersistentAttributes::GetSavedSettingsDataNameSpaceId().GetNameSpaceId(), 5);
    EXPECT_EQ(PersistentAttributes::GetScanSettingsNameSpaceId().GetNameSpaceId(), 6);
}

TEST(PersistentAttributes, ASettingsListRoundTripsWithTheWritersVersion) {
    const AttributeBytesRawList settings = settingsList(300);
    AttributeBytesNameSpaces groups;
    groups.SetNameSpaceAttributes(PersistentAttributes::GetDataModelDocPropNameSpaceId(), settings);
    ByteBuffer state = PersistentAttributes(groups).GetPersistentAttributesState();
    state[8] = 0x07; // written by 7.158.3.0
    state[12] = 0x03;
    // Both ways of importing must report the version and give the same groups, since deferring
    // postpones only the decoding.
    for (const bool defer : {false, true}) {
        DriverVersion version;
        const PersistentAttributes read(state, defer, &version);
        EXPECT_TRUE(version == DriverVersion(7, 158, 3, 0));
        AttributeBytesRawList out;
        read.GetAttributeBytesListForNameSpace(
            PersistentAttributes::GetDataModelDocPropNameSpaceId(), out);
        EXPECT_TRUE(out == settings);
        AttributeBytesIndexedList indexed;
        indexed.ImportFromRawList(out);
        EXPECT_EQ(indexed.GetNumberOfAttributeBytes(), 300u);
        // The imported bytes are handed back as they came, so the older version stays in the
        // header and is not replaced by the current one.
        EXPECT_EQ(read.GetPersistentAttributesState(), state);
    }
}

TEST(PersistentAttributes, ShortStatesAndForeignHeadersRaiseTheFormatError) {
    PersistentAttributes target;
    const ByteBuffer before = target.GetPersistentAttributesState();
    const ByteBuffer good = persisted(nameSpacesState(AttributeBytesNameSpaces()));
    DriverVersion version(1, 2, 3, 4);
    // One byte short of a header. The third argument defers decoding and the fourth asks for an
    // error to be raised instead of false being returned.
    const auto shortState = raisedBy([&] {
        (void)target.ImportPersistentAttributesState(ByteBuffer(good.data(), 15), version, false,
                                                     true);
    });
    EXPECT_EQ(shortState.code, 46);
    EXPECT_EQ(shortState.message, "The ByteBuffer data is not big enough (15 bytes) to contain the "
                                  "required header  (16 bytes)!");
    EXPECT_FALSE(
        target.ImportPersistentAttributesState(ByteBuffer(good.data(), 15), version, true, false));
    ByteBuffer badTag = good;
    badTag[7] = 0x21;
    ByteBuffer badSize = good;
    badSize[0] = 0x11;
    // Either difference, in byte 7 or in the size, is enough for refusal. Deferring does not skip
    // this check, so the raising call fails although it asks for no decoding.
    for (const ByteBuffer& foreign : {badTag, badSize}) {
        const auto raised = raisedBy(
            [&] { (void)target.ImportPersistentAttributesState(foreign, version, true, true); });
        EXPECT_EQ(raised.code, 46);
        EXPECT_EQ(raised.message,
                  "Import request ignored. Don't have header structure of the most "
                  "recent version. The header information doesn't exist or doesn't match.");
        EXPECT_FALSE(target.ImportPersistentAttributesState(foreign, version, false, false));
    }
    // A refusal at the header leaves both the version argument and the target's bytes untouched.
    EXPECT_TRUE(version == DriverVersion(1, 2, 3, 4));
    EXPECT_EQ(target.GetPersistentAttributesState(), before);
}

TEST(PersistentAttributes, ACorruptCompressedPartFailsTheDecodingImportOnlyOrTheFirstRead) {
    ByteBuffer corrupt = persisted(nameSpacesState(AttributeBytesNameSpaces()));
    // Spares the 2-byte zlib header and the 13-byte footer, so the state still looks well formed
    // from outside. A deflate block starting with 0xFF has the reserved block type, which makes
    // the expansion fail.
    for (std::size_t i = 18; i < corrupt.size() - 13; ++i) {
        corrupt[i] = 0xFF;
    }
    AttributeBytesNameSpaces groups;
    groups.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), settingsList(1));
    PersistentAttributes target(groups);
    const ByteBuffer before = target.GetPersistentAttributesState();
    DriverVersion version(1, 1, 1, 1);
    EXPECT_FALSE(target.ImportPersistentAttributesState(corrupt, version, false, false));
    // The version is taken from the valid header before the expansion is tried, so it changes even
    // though the import returns false. Callers cannot take a changed version as a sign of success.
    EXPECT_TRUE(version == gkoCurrentBuildDriverVersion);
    EXPECT_EQ(target.GetPersistentAttributesState(), before);
    EXPECT_EQ(raisedBy([&] {
                  (void)target.ImportPersistentAttributesState(corrupt, version, false, true);
              }).code,
              49);
    // After two failed imports the target still serves its earlier group.
    EXPECT_TRUE(target.GetAttributeBytesNameSpaces().Exists(AttributeBytesNameSpacesId(1)));
    // Deferring accepts the damaged state, replaces the old bytes and reports success; error 49
    // appears only once the groups are asked for.
    EXPECT_TRUE(target.ImportPersistentAttributesState(corrupt, version, true, false));
    EXPECT_EQ(target.GetPersistentAttributesState(), corrupt);
    EXPECT_EQ(raisedBy([&] { (void)target.GetAttributeBytesNameSpaces(); }).code, 49);
}

TEST(PersistentAttributes, AnEmptyExpansionFailsADecodingImportWhateverTheFlag) {
    // The compressed part is valid but expands to zero bytes, which is less than even an empty set
    // of name spaces takes up.
    const ByteBuffer empty = persisted(ByteBuffer());
    PersistentAttributes target;
    DriverVersion version;
    // Error 8 is raised although the last argument asks for a false return: that flag covers a
    // failed expansion but not a failure to read the expanded data.
    EXPECT_EQ(raisedBy([&] {
                  (void)target.ImportPersistentAttributesState(empty, version, false, false);
              }).code,
              8);
    EXPECT_TRUE(target.ImportPersistentAttributesState(empty, version, true, false));
    // A deferred read treats the empty expansion as an empty set, unlike the decoding import
    // above.
    EXPECT_TRUE(target.GetAttributeBytesNameSpaces().IsEmpty());
}

TEST(PersistentAttributes, AListStateInsteadOfNameSpacesRaisesWhateverTheFlag) {
    ByteBuffer listState;
    // A serialised indexed list is valid data of the wrong kind: it expands well and is then
    // rejected with error 52 when read as name spaces.
    AttributeBytesIndexedList().GetAttributeBytesIndexedListState(listState);
    PersistentAttributes target;
    DriverVersion version;
    EXPECT_EQ(raisedBy([&] {
                  (void)target.ImportPersistentAttributesState(persisted(listState), version, false,
                                                               false);
              }).code,
              52);
}

TEST(PersistentAttributes, ADamagedGroupListRaisesOnEveryReadAndServesNoPartialSet) {
    AttributeBytesNameSpaces groups;
    groups.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), settingsList(3));
    groups.SetNameSpaceAttributes(AttributeBytesNameSpacesId(2), settingsList(3));
    ByteBuffer cut = nameSpacesState(groups);
    // Group 1 stays complete in the data, so a reader that kept groups as it went could wrongly
    // serve it.
    cut.resize(cut.size() - 5); // group 2's list is cut short
    const ByteBuffer state = persisted(cut);
    PersistentAttributes target;
    DriverVersion version;
    EXPECT_EQ(raisedBy([&] {
                  (void)target.ImportPersistentAttributesState(state, version, false, false);
              }).code,
              8);
    // Deferring succeeds because only the header is examined, which leaves the damage for the
    // reads below to find.
    ASSERT_TRUE(target.ImportPersistentAttributesState(state, version, true, true));
    AttributeBytesRawList out = settingsList(1);
    // The second round shows that a failed decoding is not remembered as done: a repeated read
    // raises again and does not return an empty or partial set.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(raisedBy([&] {
                      target.GetAttributeBytesListForNameSpace(AttributeBytesNameSpacesId(1), out);
                  }).code,
                  8)
            << "attempt " << attempt;
        EXPECT_EQ(raisedBy([&] { (void)target.GetAttributeBytesNameSpaces(); }).code, 8);
    }
    // The output list keeps its one original entry, because the error comes before anything is
    // written to it.
    EXPECT_TRUE(out == settingsList(1));
}

TEST(PersistentAttributes, ADeferringImportDropsTheGroupsDecodedBefore) {
    AttributeBytesNameSpaces first;
    first.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), settingsList(1));
    AttributeBytesNameSpaces second;
    second.SetNameSpaceAttributes(AttributeBytesNameSpacesId(4), settingsList(2));
    PersistentAttributes target(first);
    // Confirms that group 1 is being served before the import, so its absence afterwards shows
    // that the earlier groups were really dropped.
    EXPECT_TRUE(target.GetAttributeBytesNameSpaces().Exists(AttributeBytesNameSpacesId(1)));
    DriverVersion version;
    ASSERT_TRUE(target.ImportPersistentAttributesState(
        PersistentAttributes(second).GetPersistentAttributesState(), version, true, true));
    const AttributeBytesNameSpaces now = target.GetAttributeBytesNameSpaces();
    EXPECT_FALSE(now.Exists(AttributeBytesNameSpacesId(1)));
    EXPECT_TRUE(now.Exists(AttributeBytesNameSpacesId(4)));
    // Copying and then assigning must carry over both the stored bytes and the groups read from
    // them.
    const PersistentAttributes copy(target);
    PersistentAttributes assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetPersistentAttributesState(), target.GetPersistentAttributesState());
    EXPECT_TRUE(assigned.GetAttributeBytesNameSpaces().Exists(AttributeBytesNameSpacesId(4)));
}

TEST(PersistentAttributes, AnOlderFooterAfterTheCurrentHeaderIsRead) {
    AttributeBytesNameSpaces groups;
    groups.SetNameSpaceAttributes(AttributeBytesNameSpacesId(1), settingsList(4));
    const ByteBuffer data = nameSpacesState(groups);
    ByteBuffer stream;
    // Yields the bare stream without a footer, so that the test can append a footer of its own.
    ZlibCompressedBuffer::CompressBuffer(data, stream, -1);
    ByteBuffer state = kCurrentHeader;
    state.append(stream);
    // The footer stores the uncompressed size in four bytes, high byte first. Only the lowest is
    // filled in here, which holds just for data under 256 bytes, hence the assertion below.
    const auto size = static_cast<unsigned char>(data.size());
    // This footer has 12 bytes and ends in 0x34, where the current one has 13 and ends in 0x35.
    // The reader has to accept both behind the same header.
    state.append(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, size, 0x43, 0x4F, 0x4D, 0x34}));
    ASSERT_LT(data.size(), 256u);
    DriverVersion version;
    const PersistentAttributes read(state, false, &version);
    AttributeBytesRawList out;
    read.GetAttributeBytesListForNameSpace(AttributeBytesNameSpacesId(1), out);
    EXPECT_TRUE(out == settingsList(4));
}

TEST(PersistentAttributes, DumpStateDataDecodesAndRaisesOnDamage) {
    const PersistentAttributes good;
    // A default object must dump without raising, which the test checks simply by getting past
    // this call.
    good.DumpStateData(DumpArgs(), NoCoreDllsAttributeBytesDebugDisplayHelper());
    DriverVersion version;
    PersistentAttributes deferred;
    ASSERT_TRUE(
        deferred.ImportPersistentAttributesState(persisted(ByteBuffer()), version, true, true));
    // The dump decodes the deferred state strictly: the empty expansion raises error 8 here, while
    // GetAttributeBytesNameSpaces returns an empty set for the same state.
    EXPECT_EQ(raisedBy([&] {
                  deferred.DumpStateData(DumpArgs(), NoCoreDllsAttributeBytesDebugDisplayHelper());
              }).code,
              8);
}

} // namespace
