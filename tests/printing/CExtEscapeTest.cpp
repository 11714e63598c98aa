// CExtEscape: gathering bytes into PASSTHROUGH escapes of up to 65533 bytes,
// their 16-bit prefix, flushing, and formatted text.
#include "printing/CExtEscape.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterDeviceContexts.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Blocks = std::vector<std::vector<win::BYTE>>;

// Each test starts with a document open on a device context of a local queue. blocks() lists what
// has reached that context so far, so a test can tell bytes still gathered in CExtEscape from
// bytes already sent.
class CExtEscapes : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(win::machine::addLocalPrinter({u"Queue", u"Driver", u"USB001", 0}), 0u);
        dc_ = win::CreateDCW(nullptr, u"Queue", nullptr, nullptr);
        ASSERT_NE(dc_, nullptr);
        win::DOCINFOW info{sizeof(win::DOCINFOW), u"Escapes", nullptr, nullptr, 0};
        ASSERT_GT(win::StartDocW(dc_, &info), 0);
    }
    void TearDown() override { win::DeleteDC(dc_); }

    Blocks blocks() const { return win::machine::passThroughBlocks(dc_); }
    // at() throws on a block shorter than its two prefix bytes, so such a block fails the test
    // instead of being read past its end.
    static std::vector<win::BYTE> prefixOf(const std::vector<win::BYTE>& block) {
        return {block.at(0), block.at(1)};
    }

    win::HDC dc_ = nullptr;
};

TEST_F(CExtEscapes, AFullPayloadIsSentAtOnceAndTheRestOnFlush) {
    const std::vector<unsigned char> bytes(65534, 'x');
    CExtEscape escape(dc_);
    ASSERT_TRUE(escape.SendBlockToBuffer(bytes.data(), 65533));
    ASSERT_EQ(blocks().size(), 1u);
    // 65533 is 0xFFFD and the prefix stores its low byte first: FD, then FF. It counts the payload
    // alone, so the whole block is two bytes longer.
    EXPECT_EQ(prefixOf(blocks()[0]), (std::vector<win::BYTE>{0xFD, 0xFF}));
    EXPECT_EQ(blocks()[0].size(), 2u + 65533u);
    // The full payload has already gone, so this flush finds nothing gathered and must not send an
    // empty block.
    escape.FlushBuffer();
    EXPECT_EQ(blocks().size(), 1u);

    // 65534 is one byte over the limit: 65533 bytes leave during the call and the last 'x' waits
    // for the flush, with prefix 1.
    ASSERT_TRUE(escape.SendBlockToBuffer(bytes.data(), 65534));
    ASSERT_EQ(blocks().size(), 2u);
    EXPECT_EQ(prefixOf(blocks()[1]), (std::vector<win::BYTE>{0xFD, 0xFF}));
    escape.FlushBuffer();
    ASSERT_EQ(blocks().size(), 3u);
    EXPECT_EQ(blocks()[2], (std::vector<win::BYTE>{0x01, 0x00, 'x'}));
}

TEST_F(CExtEscapes, WhatIsGatheredGoesWhenTheObjectEnds) {
    {
        // The inner scope ends the object while dc_ is still open, so blocks() can show what its
        // destructor sent.
        CExtEscape escape(dc_);
        EXPECT_TRUE(escape.SendString(""));
        EXPECT_TRUE(escape.SendString("0123456789"));
        EXPECT_TRUE(blocks().empty());
    }
    ASSERT_EQ(blocks().size(), 1u);
    const std::vector<win::BYTE> expected = {0x0A, 0x00, '0', '1', '2', '3',
                                             '4',  '5',  '6', '7', '8', '9'};
    EXPECT_EQ(blocks()[0], expected);
}

TEST_F(CExtEscapes, NullDataOrNoDeviceContextGathersNothing) {
    CExtEscape escape(nullptr);
    const unsigned char byte = 'a';
    EXPECT_FALSE(escape.SendBlockToBuffer(&byte, 1));
    // With a device context set, the next refusal can come from the null data alone.
    escape.SetHDC(dc_);
    EXPECT_FALSE(escape.SendBlockToBuffer(nullptr, 1));
    EXPECT_TRUE(escape.SendBlockToBuffer(&byte, 0));
    escape.FlushBuffer();
    EXPECT_TRUE(blocks().empty());
}

TEST_F(CExtEscapes, AFormattedTextLongerThanTwiceItsFormatIsSentWhole) {
    const std::string name(200, 'n');
    {
        CExtEscape escape(dc_);
        // The format has 21 characters and the text 219, so a buffer of twice the format, 42,
        // would cut it.
        escape.SendFormattedString("@PJL SET NAME=%s %d\r\n", name.c_str(), 42);
        escape.SendFormattedString(nullptr);
    }
    const std::string text = "@PJL SET NAME=" + name + " 42\r\n";
    const Blocks sent = blocks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(sent[0].begin() + 2, sent[0].end()), text);
    // 219 fits in one byte, so the low prefix byte holds the whole length.
    EXPECT_EQ(sent[0][0], text.size());
}

} // namespace
