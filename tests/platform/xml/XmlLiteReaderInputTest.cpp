// The stand-in's XmlLite reader and its inputs: a rewound stream given again
// starts a fresh pass, prefixes are answered, and UTF-16 text without a byte
// order mark reads like UTF-8.
#include "platform/xml/XmlLiteReader.h"

#include "platform/com/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A memory stream over bytes and a reader, released together.
class StreamAndReader {
public:
    // The bytes are copied into the block before the stream is made over it. TRUE passes the block
    // to the stream, so its release in the destructor also frees the memory and no separate free
    // may be added.
    explicit StreamAndReader(const std::string& bytes) {
        win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_FIXED, bytes.size());
        std::memcpy(win::GlobalLock(memory), bytes.data(), bytes.size());
        EXPECT_EQ(win::CreateStreamOnHGlobal(memory, win::TRUE, &stream_), win::S_OK);
        EXPECT_EQ(
            win::CreateXmlReader(win::IID_IXmlReader, reinterpret_cast<void**>(&reader_), nullptr),
            win::S_OK);
    }
    ~StreamAndReader() {
        reader_->Release();
        stream_->Release();
    }
    // Both pointers are owned, and a copy would release each of them a second time.
    StreamAndReader(const StreamAndReader&) = delete;
    StreamAndReader& operator=(const StreamAndReader&) = delete;

    // The element names of one pass, "prefix:local" where there is a prefix,
    // and "!" where a Read failed.
    std::vector<std::u16string> elementNames() {
        std::vector<std::u16string> names;
        win::XmlNodeType type{};
        win::HRESULT step = win::S_OK;
        // Anything but S_OK ends the loop. S_FALSE is the normal end of the document; any other
        // result leaves the "!" mark behind the names found so far.
        while ((step = reader_->Read(&type)) == win::S_OK) {
            if (type != win::XmlNodeType_Element) {
                continue;
            }
            const win::WCHAR* units = nullptr;
            win::UINT length = 0;
            EXPECT_EQ(reader_->GetPrefix(&units, &length), win::S_OK);
            // The prefix is copied before GetLocalName reuses the same two variables. An element
            // without a prefix gives a length of 0 and so no colon.
            std::u16string name(units, length);
            if (!name.empty()) {
                name += u':';
            }
            reader_->GetLocalName(&units, &length);
            names.emplace_back(name + std::u16string(units, length));
        }
        if (step != win::S_FALSE) {
            names.emplace_back(u"!");
        }
        return names;
    }
    // Both accessors lend the pointer without adding a reference, so callers must not release it.
    win::IStream* stream() const { return stream_; }
    win::IXmlReader* reader() const { return reader_; }

private:
    win::IStream* stream_ = nullptr;
    win::IXmlReader* reader_ = nullptr;
};

// Adds a zero high byte to each character, so "<r" becomes 3C 00 72 00. This holds for ASCII input
// only.
std::string utf16le(const std::string& ascii) {
    std::string bytes;
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(XmlLiteReaderInput, ARewoundStreamGivenAgainStartsAFreshPass) {
    StreamAndReader both("<r xmlns:p=\"urn:p\"><p:a/><b/></r>");
    ASSERT_EQ(both.reader()->SetInput(both.stream()), win::S_OK);
    const std::vector<std::u16string> expected{u"r", u"p:a", u"b"};
    EXPECT_EQ(both.elementNames(), expected);
    // Giving the stream again succeeds even though nothing is left in it. The failure shows at the
    // first Read, so the list holds the mark alone.
    EXPECT_EQ(both.reader()->SetInput(both.stream()), win::S_OK);
    EXPECT_EQ(both.elementNames(), std::vector<std::u16string>{u"!"})
        << "the stream stands at its end: no document";
    const win::LARGE_INTEGER start{};
    win::ULARGE_INTEGER at{};
    ASSERT_EQ(both.stream()->Seek(start, win::STREAM_SEEK_SET, &at), win::S_OK);
    EXPECT_EQ(at.QuadPart, 0u);
    // After the rewind the input is set once more. That is what starts the new pass with all three
    // names.
    ASSERT_EQ(both.reader()->SetInput(both.stream()), win::S_OK);
    EXPECT_EQ(both.elementNames(), expected);
}

TEST(XmlLiteReaderInput, Utf16WithoutAByteOrderMarkReadsInEitherOrder) {
    const std::string little = utf16le("<r><a>t</a></r>");
    std::string big = little;
    // Swapping each pair turns the little-endian bytes into big-endian ones, 3C 00 into 00 3C. The
    // bound i + 1 keeps the second index inside the string.
    for (std::size_t i = 0; i + 1 < big.size(); i += 2) {
        std::swap(big[i], big[i + 1]);
    }
    // The third form has the byte order mark FF FE in front and must read the same as the two
    // without one.
    for (const std::string& bytes : {little, big, "\xFF\xFE" + little}) {
        StreamAndReader both(bytes);
        ASSERT_EQ(both.reader()->SetInput(both.stream()), win::S_OK);
        EXPECT_EQ(both.elementNames(), (std::vector<std::u16string>{u"r", u"a"}));
    }
}

TEST(XmlLiteReaderInput, Utf16IsReadAsFarAsItGoesAndADoctypeIsStillRefused) {
    // A fault well after the start leaves the nodes before it readable, as
    // in UTF-8.
    const std::string faulty = utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a/>" +
                                       std::string(3000, ' ') + "<b></c></r>");
    // The fault is the end tag that does not match b. The names before the run of 3000 spaces are
    // delivered, while b, which stands right at the fault, is not among them.
    StreamAndReader both(faulty);
    ASSERT_EQ(both.reader()->SetInput(both.stream()), win::S_OK);
    EXPECT_EQ(both.elementNames(), (std::vector<std::u16string>{u"r", u"a", u"!"}));

    // The refusal comes before any element is reported, so r is missing from the list.
    StreamAndReader doctype(utf16le("<!DOCTYPE r><r/>"));
    ASSERT_EQ(doctype.reader()->SetInput(doctype.stream()), win::S_OK);
    EXPECT_EQ(doctype.elementNames(), std::vector<std::u16string>{u"!"});
}

TEST(XmlLiteReaderInput, Utf16OutsideTheBasicPlaneSurvivesTheRead) {
    // The character beyond the basic plane takes two units, the accented letter one and the tags
    // seven: ten units, or 20 bytes. They are passed on as they lie in memory, without a byte
    // order mark.
    const std::u16string units = u"<r>\U0001F600\u00e9</r>";
    std::string bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    StreamAndReader both(bytes);
    ASSERT_EQ(both.reader()->SetInput(both.stream()), win::S_OK);
    win::XmlNodeType type{};
    // The first Read stops at the start tag of r, the second at its text.
    ASSERT_EQ(both.reader()->Read(&type), win::S_OK);
    ASSERT_EQ(both.reader()->Read(&type), win::S_OK);
    ASSERT_EQ(type, win::XmlNodeType_Text);
    const win::WCHAR* value = nullptr;
    win::UINT length = 0;
    ASSERT_EQ(both.reader()->GetValue(&value, &length), win::S_OK);
    // The value is three units long. A reader that dropped or replaced half of the surrogate pair
    // would fail here.
    EXPECT_EQ(std::u16string(value, length), u"\U0001F600\u00e9");
}

} // namespace
