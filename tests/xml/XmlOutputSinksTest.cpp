// The XML output sinks: the plain ones append what they get, the PJL ones
// put "@PJL KCPT " before every line and end with CR LF, and every sink says
// which serialisation it asks for.
#include "text/CPString.h"
#include "values/ByteBuffer.h"
#include "xml/XmlOutputBufferCallback.h"
#include "xml/XmlOutputEscapedKcptBufferCallback.h"
#include "xml/XmlOutputEscapedKcptUtf8StringCallback.h"
#include "xml/XmlOutputUtf8StringCallback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Feeds chunks to a sink over a target that starts with initial, then ends
// the output when asked, and answers the target's bytes.
using SinkRun = std::function<std::string(const std::string& initial,
                                          const std::vector<std::string>& chunks, bool end)>;

// Feeds one table of chunk sequences to four output sinks and compares the bytes left in the
// target. runOnString and runOnBuffer fill a target with its initial bytes, build the sink over
// it, pass the chunks in order and signal the end only when asked. The sink writes straight into
// the target, which is therefore read back last. The PJL sinks are held against a written-out
// text, the plain ones against initial bytes and chunks joined together.
template <class Sink>
std::string runOnString(const std::string& initial, const std::vector<std::string>& chunks,
                        bool end) {
    CPString target(initial.c_str());
    Sink sink(target);
    for (std::string chunk : chunks) {
        sink.HandleOutput(reinterpret_cast<unsigned char*>(chunk.data()),
                          static_cast<unsigned long>(chunk.size()));
    }
    if (end) {
        sink.DoProcessingAtEndOfXmlOutput();
    }
    return std::string(target.utf8RawBytes(), target.sizeOfUtf8RawBytes().value());
}

// The same steps over a ByteBuffer. Each chunk is copied in the loop because HandleOutput takes a
// pointer to mutable bytes, while the caller's vector is const.
template <class Sink>
std::string runOnBuffer(const std::string& initial, const std::vector<std::string>& chunks,
                        bool end) {
    ByteBuffer target(initial.begin(), initial.end());
    Sink sink(target);
    for (std::string chunk : chunks) {
        sink.HandleOutput(reinterpret_cast<unsigned char*>(chunk.data()),
                          static_cast<unsigned long>(chunk.size()));
    }
    if (end) {
        sink.DoProcessingAtEndOfXmlOutput();
    }
    return std::string(target.begin(), target.end());
}

// Only the PJL result is stored; the plain one can be computed from initial and chunks.
struct Case {
    const char* name;
    std::string initial;
    std::vector<std::string> chunks;
    bool end;
    std::string escaped; // what the PJL sinks leave
};

// The first prefix is written when bytes arrive at an empty target, and another follows each CR LF
// found within one chunk. A pair split over two chunks therefore gets none. A chunk that ends in
// CR LF leaves a prefix with nothing behind it, and the end signal then adds one more CR LF, which
// gives a last line holding just the prefix.
const Case kCases[] = {
    {"TwoLinesInOneChunk",
     "",
     {"<a>\r\n<b/>\r\n</a>"},
     true,
     "@PJL KCPT <a>\r\n@PJL KCPT <b/>\r\n@PJL KCPT </a>\r\n"},
    {"ATargetWithBytesGetsNoFirstPrefix",
     "@PJL X\r\n",
     {"<a/>\r\n<b/>"},
     false,
     "@PJL X\r\n<a/>\r\n@PJL KCPT <b/>"},
    {"AnEmptyChunkLeavesAnEmptyTargetUntouched", "", {""}, false, ""},
    {"LoneLineFeedsAndCarriageReturnsStay", "", {"a\nb\rc"}, false, "@PJL KCPT a\nb\rc"},
    {"APairSplitAcrossChunksStays", "", {"a\r", "\nb"}, false, "@PJL KCPT a\r\nb"},
    {"TwoChunksGetThePrefixOnce", "", {"<a>", "</a>"}, false, "@PJL KCPT <a></a>"},
    {"TheEndAddsALineBreakAfterOne", "", {"<a/>\r\n"}, true, "@PJL KCPT <a/>\r\n@PJL KCPT \r\n"},
    {"TheEndAloneAddsALineBreak", "x\r\n", {}, true, "x\r\n\r\n"},
};

class EscapingSinks : public ::testing::TestWithParam<Case> {};

TEST_P(EscapingSinks, BothPrefixEveryLineAlike) {
    const Case& c = GetParam();
    // Both target types are held to the same text, so the two PJL sinks cannot drift apart.
    EXPECT_EQ(runOnBuffer<XmlOutputEscapedKcptBufferCallback>(c.initial, c.chunks, c.end),
              c.escaped);
    EXPECT_EQ(runOnString<XmlOutputEscapedKcptUtf8StringCallback>(c.initial, c.chunks, c.end),
              c.escaped);
}

TEST_P(EscapingSinks, ThePlainOnesAppendTheBytesAsTheyAre) {
    const Case& c = GetParam();
    // The expected bytes take no account of c.end: the end signal adds nothing to a plain sink's
    // output.
    std::string plain = c.initial;
    for (const std::string& chunk : c.chunks) {
        plain += chunk;
    }
    EXPECT_EQ(runOnBuffer<XmlOutputBufferCallback>(c.initial, c.chunks, c.end), plain);
    EXPECT_EQ(runOnString<XmlOutputUtf8StringCallback>(c.initial, c.chunks, c.end), plain);
}

// The case names become part of the test names, so googletest needs them unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Chunks, EscapingSinks, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(XmlOutputSinks, PlainSinksTakeBytesThatAreNotText) {
    // The length 4 is given because the text holds a zero byte, at which a string built from the
    // pointer alone would stop. FF cannot occur in valid UTF-8.
    const std::string bytes("a\0b\xFF", 4);
    EXPECT_EQ(runOnBuffer<XmlOutputBufferCallback>("", {bytes}, true), bytes);
    EXPECT_EQ(runOnString<XmlOutputUtf8StringCallback>("", {bytes}, true), bytes);
}

TEST(XmlOutputSinks, AskForThePlainFormUnlessToldOtherwise) {
    CPString text;
    ByteBuffer bytes;
    XmlOutputUtf8StringCallback string(text);
    XmlOutputBufferCallback buffer(bytes);
    XmlOutputEscapedKcptBufferCallback escapedBuffer(bytes);
    XmlOutputEscapedKcptUtf8StringCallback escapedString(text);
    // The list type is spelled out because the four addresses have different types, from which no
    // common element type would be deduced.
    for (XmlOutputCallback* sink : std::initializer_list<XmlOutputCallback*>{
             &string, &buffer, &escapedBuffer, &escapedString}) {
        EXPECT_FALSE(sink->RequestingEnhancedLegibilityXml());
        // The mode can be changed on a sink that already exists, and through the base class alone.
        sink->SetXmlStreamLegibility(XmlOutputCallback::ENHANCE_XML_LEGIBILITY);
        EXPECT_TRUE(sink->RequestingEnhancedLegibilityXml());
        // Any value but 0 is plain.
        sink->SetXmlStreamLegibility(static_cast<XmlOutputCallback::EnhanceXmlLegibilityEnum>(7));
        EXPECT_FALSE(sink->RequestingEnhancedLegibilityXml());
    }
    // The mode can also be given at construction, with no call to the setter.
    XmlOutputEscapedKcptUtf8StringCallback legible(text, XmlOutputCallback::ENHANCE_XML_LEGIBILITY);
    EXPECT_TRUE(legible.RequestingEnhancedLegibilityXml());
    XmlOutputBufferCallback plain(bytes, XmlOutputCallback::PLAIN_XML_OUTPUT);
    EXPECT_FALSE(plain.RequestingEnhancedLegibilityXml());
}

} // namespace
