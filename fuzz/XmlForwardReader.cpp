// Feeds arbitrary bytes to the XmlLite forward reader: a first pass steps
// through every node with its names, value, depth and attributes, checking
// that each answer is one of the reader's codes and each text as long as it
// says; then XmlLiteWrapper lists the children of a path (the first byte
// picks it) and runs path queries over the same bytes. The document sits in memory of exactly its
// size, so a read past it is caught; the passes end by themselves.
#include "platform/com/Stream.h"
#include "platform/xml/XmlLite.h"
#include "values/ByteBuffer.h"
#include "xml/XmlLiteWrapper.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// A reader over the bytes, its input set; null when the machine refused.
win::IXmlReader* readerOver(const std::uint8_t* data, std::size_t size) {
    win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_FIXED, size);
    if (memory == nullptr) {
        return nullptr;
    }
    if (size > 0) {
        std::memcpy(win::GlobalLock(memory), data, size);
    }
    win::IStream* stream = nullptr;
    if (win::CreateStreamOnHGlobal(memory, win::TRUE, &stream) != win::S_OK) {
        win::GlobalFree(memory);
        return nullptr;
    }
    win::IXmlReader* reader = nullptr;
    if (win::CreateXmlReader(win::IID_IXmlReader, reinterpret_cast<void**>(&reader), nullptr) !=
        win::S_OK) {
        stream->Release();
        return nullptr;
    }
    check(reader->SetProperty(win::XmlReaderProperty_DtdProcessing, win::DtdProcessing_Prohibit) ==
          win::S_OK);
    check(reader->SetInput(stream) == win::S_OK);
    stream->Release();
    return reader;
}

void checkText(win::HRESULT result, const win::WCHAR* text, win::UINT length) {
    check(result == win::S_OK);
    check(text != nullptr && text[length] == 0);
}

void checkNames(win::IXmlReader* reader) {
    const win::WCHAR* text = nullptr;
    win::UINT length = 0;
    checkText(reader->GetQualifiedName(&text, &length), text, length);
    checkText(reader->GetLocalName(&text, &length), text, length);
    checkText(reader->GetNamespaceUri(&text, &length), text, length);
    checkText(reader->GetValue(&text, &length), text, length);
}

void stepThrough(win::IXmlReader* reader) {
    win::XmlNodeType type = win::XmlNodeType_None;
    win::HRESULT result = win::S_OK;
    // Each node consumes input, so the input's size bounds the steps.
    while ((result = reader->Read(&type)) == win::S_OK) {
        checkNames(reader);
        win::UINT depth = 0;
        check(reader->GetDepth(&depth) == win::S_OK);
        reader->IsEmptyElement();
        int attributes = 0;
        for (win::HRESULT at = reader->MoveToFirstAttribute(); at == win::S_OK;
             at = reader->MoveToNextAttribute()) {
            check(++attributes <= 1 << 20);
            checkNames(reader);
        }
        reader->MoveToElement();
    }
    check(result == win::S_FALSE || result == win::E_FAIL);
    check(reader->Read(&type) == result);
}

constexpr const win::WCHAR* kPaths[] = {u"/Relationships", u"/a", u"/a/b", u"//", u"/a//b/c", u""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    ++data;
    --size;
    if (win::IXmlReader* reader = readerOver(data, size)) {
        stepThrough(reader);
        reader->Release();
    }
    XmlLiteWrapper wrapper;
    if (size != 0 && wrapper.LoadByteBufferAsReadOnly(
                         ByteBuffer(data, static_cast<win::DWORD>(size))) == win::S_OK) {
        const CXString ns((choice & 0x80) != 0
                              ? u"http://schemas.openxmlformats.org/package/2006/relationships"
                              : u"");
        const auto children = wrapper.TryToGetChildNodeAttributesFromPartialXmlFile(
            ns, kPaths[(choice & 0x7F) % std::size(kPaths)]);
        check(children.size() <= size);
        XmlLiteWrapper::Query absolute(kPaths[(choice & 0x7F) % std::size(kPaths)]);
        XmlLiteWrapper::Query relative(u"b");
        wrapper.AttachQuery(&absolute);
        wrapper.AttachQuery(&relative);
        wrapper.RunAttachedQueries();
        check(static_cast<std::size_t>(absolute.GetElementCount()) <= size &&
              static_cast<std::size_t>(relative.GetElementCount()) <= size);
    }
    return 0;
}
