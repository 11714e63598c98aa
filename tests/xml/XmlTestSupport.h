// Test support for the XML readers: an XmlLite reader of the stand-in over a
// memory stream holding the given bytes, released when the holder goes.
#pragma once

#include "platform/com/Stream.h"
#include "platform/xml/XmlLite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace corvane::testing {

class ReaderOverBytes {
public:
    explicit ReaderOverBytes(std::string_view bytes) {
        win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_FIXED, bytes.size());
        std::memcpy(win::GlobalLock(memory), bytes.data(), bytes.size());
        win::IStream* stream = nullptr;
        EXPECT_EQ(win::CreateStreamOnHGlobal(memory, win::TRUE, &stream), win::S_OK);
        EXPECT_EQ(
            win::CreateXmlReader(win::IID_IXmlReader, reinterpret_cast<void**>(&reader_), nullptr),
            win::S_OK);
        EXPECT_EQ(
            reader_->SetProperty(win::XmlReaderProperty_DtdProcessing, win::DtdProcessing_Prohibit),
            win::S_OK);
        EXPECT_EQ(reader_->SetInput(stream), win::S_OK);
        stream->Release();
    }
    ~ReaderOverBytes() { reader_->Release(); }
    ReaderOverBytes(const ReaderOverBytes&) = delete;
    ReaderOverBytes& operator=(const ReaderOverBytes&) = delete;
    win::IXmlReader* get() const { return reader_; }

private:
    win::IXmlReader* reader_ = nullptr;
};

} // namespace corvane::testing
