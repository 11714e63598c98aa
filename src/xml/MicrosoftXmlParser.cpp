#include "xml/MicrosoftXmlParser.h"

#include "errors/CPKpifParseException.h"
#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "errors/ThrowMessage.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComError.h"
#include "platform/com/ComInstances.h"
#include "platform/com/Stream.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/LastError.h"
#include "text/CPString.h"
#include "text/CPStringUtils.h"
#include "text/format/SafeFormatWorker.h"
#include "xml/ComText.h"
#include "xml/MicrosoftDomCalls.h"
#include "xml/XmlDomElement.h"

#include <cstring>
#include <string>

using MicrosoftDomCalls::check;
using MicrosoftDomCalls::require;

namespace {

// A failure other than E_NOINTERFACE is raised; after E_NOINTERFACE the
// parser goes on without a document.
bool succeededOrRaise(win::HRESULT result) {
    if (result == win::E_NOINTERFACE) {
        return false;
    }
    if (win::FAILED(result)) {
        throw win::_com_error(result);
    }
    return true;
}

win::ComPtr<win::IXMLDOMDocument2> createDocument() {
    win::ComPtr<win::IUnknown> created;
    if (!succeededOrRaise(win::CoCreateInstance(win::CLSID_DOMDocument60, nullptr, win::CLSCTX_ALL,
                                                win::IID_IUnknown, created.putVoid())) ||
        !succeededOrRaise(win::OleRun(created.get()))) {
        return {};
    }
    win::ComPtr<win::IXMLDOMDocument2> document;
    succeededOrRaise(created->QueryInterface(win::IID_IXMLDOMDocument2, document.putVoid()));
    return document;
}

std::string utf8Of(const CXString& text) {
    return std::string(text.GetAsUtf8().data());
}

win::LONG numberOf(win::HRESULT (win::IXMLDOMParseError::*read)(win::LONG*) noexcept,
                   win::IXMLDOMParseError& error) {
    win::LONG number = 0;
    check((error.*read)(&number), &error);
    return number;
}

std::string textOf(win::HRESULT (win::IXMLDOMParseError::*read)(win::BSTR*) noexcept,
                   win::IXMLDOMParseError& error) {
    win::BSTR text = nullptr;
    check((error.*read)(&text), &error);
    return utf8Of(ComText::takeBstrText(text));
}

// A memory stream over a copy of the bytes.
win::ComPtr<win::IStream> streamOver(const unsigned char* data, unsigned long length) {
    win::HGLOBAL memory = win::GlobalAlloc(win::GMEM_FIXED, length);
    win::ComPtr<win::IStream> stream;
    if (memory != nullptr) {
        std::memcpy(win::GlobalLock(memory), data, length);
        win::GlobalUnlock(memory);
        if (win::FAILED(win::CreateStreamOnHGlobal(memory, win::TRUE, stream.put()))) {
            win::GlobalFree(memory);
        }
    }
    if (!stream) {
        const std::string lastError =
            DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true);
        kelvoThrow<CPExceptionOutOfMemory>(
            KELVO_THROW_SITE("CPExceptionOutOfMemory", "MicrosoftXmlParser::parse"),
            "NULL handle returned from GlobalAlloc(GMEM_FIXED, %ld) %s",
            static_cast<win::LONG>(length), lastError);
    }
    return stream;
}

[[noreturn]] void raiseDuringParse(const char* format, const std::string& detail) {
    kelvoThrowCarrying<CPKpifParseException>(
        KELVO_THROW_SITE("CPKpifParseException", "MicrosoftXmlParser::parse"),
        CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE, format, detail);
}

} // namespace

MicrosoftXmlParser::MicrosoftXmlParser(const CXString& systemId, bool validateOnParse)
    : KelvoXmlParser(systemId, validateOnParse),
      comInitializer_(win::COINIT_APARTMENTTHREADED, false), document_(createDocument()) {}

// Members go in reverse order: the document, then COM, then the system id.
MicrosoftXmlParser::~MicrosoftXmlParser() = default;

bool MicrosoftXmlParser::hasEmptyDocument() const {
    return document_.comPointer() == nullptr || !document_.getDocumentElement()->isValid();
}

std::unique_ptr<XmlDomDocument> MicrosoftXmlParser::getDocument() {
    return std::make_unique<MicrosoftDomDocument>(document_);
}

void MicrosoftXmlParser::parse(unsigned char* const data, unsigned long length) {
    parseBytes(data, length);
}

void MicrosoftXmlParser::parse(const CPString& text) {
    parseBytes(reinterpret_cast<const unsigned char*>(text.utf8RawBytes()),
               text.sizeOfUtf8RawBytes().value());
}

void MicrosoftXmlParser::parse(const CXString& text) {
    if (text.IsEmpty()) {
        return;
    }
    const std::string bytes = CPStringUtils::narrowToStdString(
        static_cast<const char16_t*>(text), static_cast<std::uint64_t>(text.GetLength()));
    parseBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void MicrosoftXmlParser::parseBytes(const unsigned char* data, unsigned long length) {
    if (data == nullptr || length == 0) {
        return;
    }
    bool loaded = false;
    try {
        loadFromStream(data, length, loaded);
    } catch (win::_com_error& error) {
        raiseDuringParse("COM Exception caught during XML parse: %s",
                         utf8Of(formatCOMExceptionDisplayString(error)));
    } catch (const CPKpifParseException&) {
        throw;
    } catch (const CPException& error) {
        kelvoThrowCarrying<CPKpifParseException>(
            KELVO_THROW_SITE("CPKpifParseException", "MicrosoftXmlParser::parse"),
            CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE,
            "CPException caught. Derived type: '%s' Details:\r\n\r\n%s", error.getExceptionType(),
            CPException::getExceptionDescription(error));
    } catch (...) {
        kelvoThrowCarrying<CPKpifParseException>(
            KELVO_THROW_SITE("CPKpifParseException", "MicrosoftXmlParser::parse"),
            CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE,
            "This is a non-parser exception.");
    }
    if (!loaded) {
        const std::string description = utf8Of(describeParseError());
        kelvoThrowCarrying<CPKpifParseException>(
            KELVO_THROW_SITE("CPKpifParseException", "MicrosoftXmlParser::parse"),
            CPKpifParseException::ERROR_REPORTED_DURING_PARSE, "Failure to parse the XML: %s",
            description);
    }
}

void MicrosoftXmlParser::loadFromStream(const unsigned char* data, unsigned long length,
                                        bool& loaded) {
    win::IXMLDOMDocument2* document =
        require(win::ComPtr<win::IXMLDOMDocument2>(document_.comPointer()));
    win::ComPtr<win::IStream> stream = streamOver(data, length);
    const bool validate = doValidationOnParse();
    check(document->put_async(win::VARIANT_FALSE), document);
    check(document->put_resolveExternals(validate ? win::VARIANT_TRUE : win::VARIANT_FALSE),
          document);
    check(document->put_validateOnParse(validate ? win::VARIANT_TRUE : win::VARIANT_FALSE),
          document);
    if (!validate) {
        const ComText::BstrArgument name(CXString(u"ProhibitDTD"));
        win::VARIANT prohibit;
        win::VariantInit(&prohibit);
        prohibit.vt = win::VT_BOOL;
        prohibit.boolVal = win::VARIANT_FALSE;
        check(document->setProperty(name.get(), prohibit), document);
    }
    win::VARIANT source;
    win::VariantInit(&source);
    source.vt = win::VT_UNKNOWN;
    source.punkVal = stream.get();
    win::VARIANT_BOOL successful = win::VARIANT_FALSE;
    check(document->load(source, &successful), document);
    loaded = successful != win::VARIANT_FALSE;
}

CXString MicrosoftXmlParser::describeParseError() const {
    win::IXMLDOMDocument2* document =
        require(win::ComPtr<win::IXMLDOMDocument2>(document_.comPointer()));
    win::ComPtr<win::IXMLDOMParseError> error;
    check(document->get_parseError(error.put()), document);
    win::IXMLDOMParseError& parseError = *require(error);
    const win::LONG code = numberOf(&win::IXMLDOMParseError::get_errorCode, parseError);
    if (code == 0) {
        return CXString("No MSXML Parse Error reported (error code = 0)");
    }
    const std::string text = KelvoThrowDetail::formatThrowMessage(
        "MSXML Parse Error in '%s' on line %ld and column %ld (%ld from start of file)\r\n\t%s\r\n"
        "Error Code %ld/0x%lx: Reason=%s",
        textOf(&win::IXMLDOMParseError::get_url, parseError),
        numberOf(&win::IXMLDOMParseError::get_line, parseError),
        numberOf(&win::IXMLDOMParseError::get_linepos, parseError),
        numberOf(&win::IXMLDOMParseError::get_filepos, parseError),
        textOf(&win::IXMLDOMParseError::get_srcText, parseError), code, code,
        textOf(&win::IXMLDOMParseError::get_reason, parseError));
    return CXString(text.c_str());
}

CXString MicrosoftXmlParser::formatCOMExceptionDisplayString(win::_com_error& error) {
    const std::u16string message = error.ErrorMessage();
    InternalKelvoCP::FormatBuffer buffer;
    InternalKelvoCP::SafeFormatWorker(
        buffer, "_com_error - Code=0x%lx. Message='%S'. Source='%S'. Description='%S'",
        static_cast<win::DWORD>(error.Error()), message.c_str(), error.Source().c_str(),
        error.Description().c_str());
    return CXString(std::string(buffer.getText()).c_str());
}
