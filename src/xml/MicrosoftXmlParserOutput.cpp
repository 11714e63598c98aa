// The parser's serialisers: the plain form through the document's save, the
// indented form through the SAX reader and writer, and the save to a file.
#include "xml/MicrosoftXmlParser.h"

#include "errors/CPComException.h"
#include "errors/CPKpifParseException.h"
#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "hosting/utilities/KelvoUtilities.h"
#include "platform/com/ComError.h"
#include "platform/com/ComInstances.h"
#include "platform/com/Stream.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/LastError.h"
#include "platform/xml/MsXmlSax.h"
#include "system/files/SimpleFile.h"
#include "values/ByteBuffer.h"
#include "xml/ComText.h"
#include "xml/MicrosoftDomCalls.h"
#include "xml/SerializedXmlTail.h"
#include "xml/XmlOutputCallback.h"

#include <cstdint>
#include <string>

using MicrosoftDomCalls::check;
using MicrosoftDomCalls::query;
using MicrosoftDomCalls::require;

namespace {

constexpr const char* kConvertFunction = "MicrosoftXmlParser::convertToXmlStream";
constexpr const char* kFormattedFunction = "MicrosoftXmlParser::convertToFormattedXmlStream";

// The text is copied within this statement, so the result does not depend on how long the buffer
// behind GetAsUtf8 lives.
std::string utf8Of(const CXString& text) {
    return std::string(text.GetAsUtf8().data());
}

std::string lastErrorText() {
    return DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true);
}

// Serves only the 0x%lx fields of the messages: a 64-bit pointer 0x00007FF612345678 is shown as
// 0x12345678, so the value cannot be turned back into a pointer.
win::DWORD lowBitsOf(const void* pointer) noexcept {
    return static_cast<win::DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The variant borrows the object without an AddRef. It must therefore not go through VariantClear,
// which would release a reference it never took, and the caller keeps the object alive during the
// call that receives it.
win::VARIANT unknownVariant(win::IUnknown* object) noexcept {
    win::VARIANT value;
    win::VariantInit(&value);
    value.vt = win::VT_UNKNOWN;
    value.punkVal = object;
    return value;
}

win::VARIANT dispatchVariant(win::IDispatch* object) noexcept {
    win::VARIANT value;
    win::VariantInit(&value);
    value.vt = win::VT_DISPATCH;
    value.pdispVal = object;
    return value;
}

// A created object, or null when it cannot be made.
template <class Interface>
win::ComPtr<Interface> createInstance(const win::CLSID& classId) {
    win::ComPtr<Interface> object;
    // The HRESULT is not kept, so a null pointer is the one sign of failure; callers pass the
    // result through require before they use it.
    win::CoCreateInstance(classId, nullptr, win::CLSCTX_ALL, Interface::kIid, object.putVoid());
    return object;
}

// A locked global block, unlocked on every way out.
class LockedBlock {
public:
    explicit LockedBlock(win::HGLOBAL block) noexcept
        : block_(block), bytes_(static_cast<unsigned char*>(win::GlobalLock(block))) {}
    ~LockedBlock() {
        // A failed GlobalLock took no lock, so there is none to give back.
        if (bytes_ != nullptr) {
            win::GlobalUnlock(block_);
        }
    }
    // A copy would unlock the same block a second time.
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    unsigned char* bytes() const noexcept { return bytes_; }

private:
    win::HGLOBAL block_;
    unsigned char* bytes_;
};

// The stream's block and its size; false when either cannot be had or the
// stream is empty.
bool blockOf(win::IStream* stream, win::HGLOBAL& block, std::uint64_t& size) noexcept {
    win::STATSTG stat{};
    // The block still belongs to the stream and must not be freed here. The size comes from Stat
    // because a global block can be larger than the text written into it.
    if (win::FAILED(win::GetHGlobalFromStream(stream, &block)) ||
        win::FAILED(stream->Stat(&stat, win::STATFLAG_NONAME))) {
        return false;
    }
    size = stat.cbSize.QuadPart;
    return size != 0;
}

[[noreturn]] void raiseLockFailure(win::HGLOBAL block, const char* function) {
    // Read before the exception is built, as calls made on the way could replace the thread's last
    // error.
    const std::string lastError = lastErrorText();
    kelvoThrow<CPExceptionOutOfMemory>(KELVO_THROW_SITE("CPExceptionOutOfMemory", function),
                                       "NULL pointer returned from GlobalLock( 0x%lx ) %s",
                                       lowBitsOf(block), lastError);
}

[[noreturn]] void raiseGenerationFailure(const char* function, const char* format,
                                         const std::string& detail) {
    // The detail travels as an argument and not as the format, so a percent sign in an error
    // description is not interpreted; the format needs exactly one %s.
    kelvoThrowCarrying<CPKpifParseException>(
        KELVO_THROW_SITE("CPKpifParseException", function),
        CPKpifParseException::XMLEXCEPTION_RAISED_DURING_XML_GENERATION, format, detail);
}

} // namespace

void MicrosoftXmlParser::ConvertToXmlCleanup(win::IStream*& stream, bool) const {
    // Setting the caller's pointer to null makes a second call harmless, which matters when
    // handOver has released the stream and the handler then cleans up again.
    if (stream != nullptr) {
        stream->Release();
        stream = nullptr;
    }
}

win::IStream* MicrosoftXmlParser::newOutputStream(const char* function) const {
    win::IStream* stream = nullptr;
    // TRUE ties the global block to the stream: the last Release frees it, so the bytes may be
    // read only while the stream is held.
    if (win::FAILED(win::CreateStreamOnHGlobal(nullptr, win::TRUE, &stream))) {
        ConvertToXmlCleanup(stream, false);
        const std::string lastError = lastErrorText();
        kelvoThrow<CPExceptionOutOfMemory>(
            KELVO_THROW_SITE("CPExceptionOutOfMemory", function),
            "Failed to create an IStream object with CreateStreamOnHGlobal( NULL, false, 0x%lx ) "
            "%s",
            lowBitsOf(&stream), lastError);
    }
    return stream;
}

// Called in a handler: the stream goes, and the exception in flight leaves
// as the serialiser's exception.
void MicrosoftXmlParser::raiseDuringGeneration(win::IStream*& stream, const char* function) {
    ConvertToXmlCleanup(stream, false);
    try {
        // Rethrowing sorts the current exception by type. It needs an exception in flight: called
        // outside a handler, this statement would end the process.
        throw;
    } catch (win::_com_error& error) {
        raiseGenerationFailure(function, "COM Exception caught during XML generation: %s",
                               utf8Of(formatCOMExceptionDisplayString(error)));
    } catch (const CPKpifParseException&) {
        // This clause stands before the CPException one so that a sink's own parse exception keeps
        // its code and text instead of being wrapped again.
        throw;
    } catch (const CPException& error) {
        kelvoThrowCarrying<CPKpifParseException>(
            KELVO_THROW_SITE("CPKpifParseException", function),
            CPKpifParseException::XMLEXCEPTION_RAISED_DURING_XML_GENERATION,
            "CPException caught. Derived type: '%s' Details:\r\n\r\n%s", error.getExceptionType(),
            CPException::getExceptionDescription(error));
    } catch (...) {
        raiseGenerationFailure(function, "%s", "This is a non-parser exception.");
    }
}

void MicrosoftXmlParser::saveInto(win::IStream* stream) {
    // The raw pointer outlives the temporary ComPtr and relies on document_ to hold the document
    // during the save. Without a document, require raises before save is reached.
    win::IXMLDOMDocument2* document =
        require(win::ComPtr<win::IXMLDOMDocument2>(document_.comPointer()));
    check(document->save(unknownVariant(stream)), document);
}

void MicrosoftXmlParser::handOver(win::IStream*& stream, XmlOutputCallback& sink,
                                  bool dropEmptyInternalSubset) {
    win::HGLOBAL block = nullptr;
    std::uint64_t size = 0;
    if (!blockOf(stream, block, size)) {
        return;
    }
    // Declared inside the callers' try block, so when the sink throws, the unlock happens during
    // unwinding, before the handler releases the stream and with it the block.
    const LockedBlock locked(block);
    if (locked.bytes() == nullptr) {
        // The pointer is passed by reference, so the caller's handler finds null here and does not
        // release the stream twice.
        ConvertToXmlCleanup(stream, false);
        raiseLockFailure(block, kConvertFunction);
    }
    // The trimmed length applies to both branches below: 120 bytes ending in CR LF are handed over
    // as 118.
    const unsigned long length = SerializedXmlTail::lengthWithoutFinalLineBreak(
        locked.bytes(), static_cast<unsigned long>(size));
    if (dropEmptyInternalSubset) {
        ByteBuffer rewritten;
        // Turns a DOCTYPE such as <!DOCTYPE a [ CR LF ]> into <!DOCTYPE a>. The pattern needs the
        // bracket, one CR LF and the closing bracket in direct sequence, so a subset that holds
        // declarations does not match.
        KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(
            reinterpret_cast<const char*>(locked.bytes()), length, " [\r\n]>", ">", rewritten, 1);
        // The sink receives a pointer into a local buffer, as it receives one into the locked
        // block in the other branch; both are valid only until HandleOutput returns.
        sink.HandleOutput(rewritten.data(), static_cast<unsigned long>(rewritten.size()));
    } else {
        sink.HandleOutput(locked.bytes(), length);
    }
    sink.DoProcessingAtEndOfXmlOutput();
}

void MicrosoftXmlParser::convertToXmlStream(XmlOutputCallback& sink, bool dropEmptyInternalSubset) {
    if (sink.RequestingEnhancedLegibilityXml()) {
        convertToFormattedXmlStream(sink, dropEmptyInternalSubset);
        return;
    }
    // Made before the try block, so a failure to create the stream leaves as
    // CPExceptionOutOfMemory and is not converted.
    win::IStream* stream = newOutputStream(kConvertFunction);
    try {
        saveInto(stream);
        handOver(stream, sink, dropEmptyInternalSubset);
    } catch (...) {
        raiseDuringGeneration(stream, kConvertFunction);
    }
    ConvertToXmlCleanup(stream, false);
}

// The writer writes the indented form (MxXmlWriter.h) of the reader's walk
// over the document into the stream.
void MicrosoftXmlParser::writeIndentedInto(win::IStream* stream) {
    const auto writer = createInstance<win::IMXWriter>(win::CLSID_MXXMLWriter60);
    // The handlers are further interfaces of the one writer object, so all events end up in the
    // same output. The require call comes first and guards the later uses of writer.
    const auto content = query<win::ISAXContentHandler>(require(writer));
    const auto errors = query<win::ISAXErrorHandler>(writer.get());
    const auto declarations = query<win::ISAXDTDHandler>(writer.get());
    // Failures of the writer's settings raise CPComException with the given text, while the
    // reader's calls below go through check; the caller's handler converts either.
    const auto setOrRaise = [&](win::HRESULT result, const char* text) {
        if (win::FAILED(result)) {
            kelvoThrowCarrying<CPComException>(
                KELVO_THROW_SITE("CPComException", kFormattedFunction), result, "%s", text);
        }
    };
    // The settings precede the parse because the writer produces output as events arrive. Not
    // omitting the declaration and setting standalone gives the text an XML declaration with
    // standalone="yes".
    setOrRaise(writer->put_omitXMLDeclaration(win::VARIANT_FALSE), "CPComException: ");
    setOrRaise(writer->put_standalone(win::VARIANT_TRUE), "CPComException: ");
    setOrRaise(writer->put_indent(win::VARIANT_TRUE), "CPComException: ");
    {
        // The scope ends the BSTR's life right after the one call that needs it.
        const ComText::BstrArgument encoding(CXString(u"UTF-8"));
        setOrRaise(writer->put_encoding(encoding.get()), "Failed to set encoding to UTF-8");
    }
    setOrRaise(writer->put_output(unknownVariant(stream)), "CPComException: ");

    const auto reader = createInstance<win::ISAXXMLReader>(win::CLSID_SAXXMLReader60);
    win::ISAXXMLReader* walker = require(reader);
    check(walker->putContentHandler(content.get()), walker);
    check(walker->putDTDHandler(declarations.get()), walker);
    check(walker->putErrorHandler(errors.get()), walker);
    // The content handler alone is not told of comments, CDATA boundaries or the DOCTYPE; these
    // reach the writer through the lexical handler, and the DTD's element, attribute and entity
    // declarations through the declaration handler set next.
    check(walker->putProperty(win::kSaxLexicalHandlerProperty, dispatchVariant(writer.get())),
          walker);
    check(walker->putProperty(win::kSaxDeclarationHandlerProperty, dispatchVariant(writer.get())),
          walker);
    win::IXMLDOMDocument2* document =
        require(win::ComPtr<win::IXMLDOMDocument2>(document_.comPointer()));
    // The reader accepts the DOM document itself as input and fires its events synchronously, so
    // the stream is filled when this returns and the local COM pointers can go.
    check(walker->parse(dispatchVariant(document)), walker);
}

void MicrosoftXmlParser::convertToFormattedXmlStream(XmlOutputCallback& sink,
                                                     bool dropEmptyInternalSubset) {
    win::IStream* stream = newOutputStream(kFormattedFunction);
    try {
        writeIndentedInto(stream);
        handOver(stream, sink, dropEmptyInternalSubset);
    } catch (...) {
        raiseDuringGeneration(stream, kFormattedFunction);
    }
    ConvertToXmlCleanup(stream, false);
}

bool MicrosoftXmlParser::SaveXmlToFile(const CXString& path) {
    win::IStream* stream = nullptr;
    if (win::FAILED(win::CreateStreamOnHGlobal(nullptr, win::TRUE, &stream))) {
        return false;
    }
    // Nothing here is converted, but the stream goes on every way out.
    const win::ComPtr<win::IStream> owner = win::ComPtr<win::IStream>::attach(stream);
    // The owner above took over the creation reference, so no path here calls Release itself. A
    // failing save passes through as raised, unlike in the two stream serialisers.
    saveInto(stream);
    win::HGLOBAL block = nullptr;
    std::uint64_t size = 0;
    if (!blockOf(stream, block, size)) {
        return false;
    }
    // The text is copied so that the block is unlocked before the file is written, and well before
    // the owner releases the stream.
    ByteBuffer bytes;
    {
        const LockedBlock locked(block);
        if (locked.bytes() == nullptr) {
            raiseLockFailure(block, "MicrosoftXmlParser::SaveXmlToFile");
        }
        const unsigned long length = SerializedXmlTail::lengthWithoutFinalLineBreak(
            locked.bytes(), static_cast<unsigned long>(size));
        bytes.assign(locked.bytes(), locked.bytes() + length);
    }
    // The file is first touched here, after the text is complete, so an earlier false or exception
    // leaves an existing file as it was.
    SimpleFile(path, static_cast<SimpleFile::_CharacterEncodingMode>(0))
        .WriteTheFile(bytes, static_cast<SimpleFile::FileAttributeActionEnum>(1));
    return true;
}
