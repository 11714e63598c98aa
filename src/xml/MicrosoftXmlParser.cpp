/*
 * Loads XML into one MSXML document that lives as long as the parser. The public parse methods
 * reduce their input to bytes for parseBytes, which repairs malformed UTF-8 and has loadFromStream
 * configure the document and load it. An exception during the load and a load that MSXML answers
 * with false take separate routes to a CPKpifParseException. The stream and the remembered working
 * folder are passed by reference, so that cleanup can undo whatever the load had begun.
 */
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
#include "platform/kernel/FileTypes.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "platform/shell/MemoryStream.h"
#include "system/files/SimpleFile.h"
#include "text/CPString.h"
#include "text/CPStringUtils.h"
#include "text/format/SafeFormatWorker.h"
#include "values/ByteBuffer.h"
#include "xml/ComText.h"
#include "xml/MicrosoftDomCalls.h"
#include "xml/Utf8CheckOfXmlBytes.h"
#include "xml/XmlDomElement.h"

#include <string>
#include <string_view>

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
    // The order matters: the object is created as a plain IUnknown, put into the running state by
    // OleRun, and only then asked for the document interface. The || keeps OleRun from being
    // called on a null pointer.
    if (!succeededOrRaise(win::CoCreateInstance(win::CLSID_DOMDocument60, nullptr, win::CLSCTX_ALL,
                                                win::IID_IUnknown, created.putVoid())) ||
        !succeededOrRaise(win::OleRun(created.get()))) {
        return {};
    }
    win::ComPtr<win::IXMLDOMDocument2> document;
    // The answer is not needed: after E_NOINTERFACE document is still null, and a later load
    // raises E_POINTER from require.
    succeededOrRaise(created->QueryInterface(win::IID_IXMLDOMDocument2, document.putVoid()));
    return document;
}

std::string utf8Of(const CXString& text) {
    // Read as a C string, so the result ends at the first NUL.
    return std::string(text.GetAsUtf8().data());
}

// The member pointer picks the getter, so this one helper reads the error code, line, column and
// file position with the same check.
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
win::IStream* streamOver(const unsigned char* data, unsigned long length) {
    // The caller owns the one reference returned here and must release it.
    win::IStream* stream = win::SHCreateMemStream(data, static_cast<win::UINT>(length));
    if (stream == nullptr) {
        // Read at once, before another call can replace the thread's last error.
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

// Called in a handler: the exception in flight, as the load's exception.
[[noreturn]] void convertLoadFailure() {
    try {
        // Rethrows the exception in flight to sort it by type, so this may only be called from
        // inside a catch block; with no exception in flight, a bare throw ends the program.
        throw;
    } catch (win::_com_error& error) {
        raiseDuringParse("COM Exception caught during XML parse: %s",
                         utf8Of(MicrosoftXmlParser::formatCOMExceptionDisplayString(error)));
    } catch (const CPKpifParseException&) {
        // Stands before the CPException handler so that a parse exception passes on unchanged and
        // is not wrapped in a second one.
        throw;
    } catch (const CPException& error) {
        kelvoThrowCarrying<CPKpifParseException>(
            KELVO_THROW_SITE("CPKpifParseException", "MicrosoftXmlParser::parse"),
            CPKpifParseException::XMLEXCEPTION_RAISED_DURING_PARSE,
            "CPException caught. Derived type: '%s' Details:\r\n\r\n%s", error.getExceptionType(),
            CPException::getExceptionDescription(error));
    } catch (...) {
        raiseDuringParse("%s", "This is a non-parser exception.");
    }
}

// The folder of a system id: up to and including its last backslash, from
// after its first double quote when it has one; empty without a backslash.
CXString folderOf(const CXString& systemId) {
    const std::u16string_view text(static_cast<const char16_t*>(systemId),
                                   static_cast<std::size_t>(systemId.GetLength()));
    const std::size_t lastBackslash = text.rfind(u'\\');
    if (lastBackslash == std::u16string_view::npos) {
        return CXString();
    }
    const std::size_t quote = text.find(u'"');
    const std::size_t start = quote == std::u16string_view::npos ? 0 : quote + 1;
    // The first quote comes after the last backslash, as in C:\a"b, where start is 5 and the
    // backslash is at 2. Without this test the length below would wrap around.
    if (start > lastBackslash) {
        return CXString();
    }
    const std::u16string folder(text.substr(start, lastBackslash + 1 - start));
    return CXString(folder.c_str());
}

} // namespace

// createDocument needs COM to be initialised. Members are initialised in the order of their
// declaration, not of this list, so comInitializer_ must stay declared before document_.
MicrosoftXmlParser::MicrosoftXmlParser(const CXString& systemId, bool validateOnParse)
    : KelvoXmlParser(systemId, validateOnParse),
      comInitializer_(win::COINIT_APARTMENTTHREADED, false), document_(createDocument()) {}

// Members go in reverse order: the document, then COM, then the system id.
MicrosoftXmlParser::~MicrosoftXmlParser() = default;

bool MicrosoftXmlParser::hasEmptyDocument() const {
    // The null test has to come first, as getDocumentElement raises E_POINTER on an empty
    // document.
    return document_.comPointer() == nullptr || !document_.getDocumentElement()->isValid();
}

std::unique_ptr<XmlDomDocument> MicrosoftXmlParser::getDocument() {
    // The copy refers to the same MSXML document, so a later parse by this parser also changes
    // what an earlier caller holds.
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
    // Narrowed so that text takes the same path as raw bytes. The string must stay alive until
    // parseBytes returns, since only a pointer into it is passed.
    const std::string bytes = CPStringUtils::narrowToStdString(
        static_cast<const char16_t*>(text), static_cast<std::uint64_t>(text.GetLength()));
    parseBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool MicrosoftXmlParser::parseThisFile(const CXString& path) {
    const win::DWORD attributes = win::GetFileAttributesW(static_cast<const char16_t*>(path));
    if (attributes == win::INVALID_FILE_ATTRIBUTES ||
        (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    ByteBuffer bytes;
    // Reading happens outside the try block of parseBytes, so an exception from it reaches the
    // caller unconverted.
    SimpleFile(path, static_cast<SimpleFile::_CharacterEncodingMode>(0)).ReadTheFile(bytes, 0);
    parseBytes(bytes.data(), static_cast<unsigned long>(bytes.size()));
    // True says that the path named a file, not that a document was loaded: when the read gives no
    // bytes, parseBytes returns at once and the answer is still true.
    return true;
}

void MicrosoftXmlParser::parseBytes(const unsigned char* data, unsigned long length) {
    // Nothing to load is not an error: the document keeps what an earlier parse put there.
    if (data == nullptr || length == 0) {
        return;
    }
    // Declared outside the if because data may point into it until the load is over.
    std::string repaired;
    if (Utf8CheckOfXmlBytes::repairIfMalformed(data, length, repaired)) {
        data = reinterpret_cast<const unsigned char*>(repaired.data());
        length = static_cast<unsigned long>(repaired.size());
    }
    // These three record how far the load got. A non-null stream is still to be released, and a
    // non-empty keptDirectory is still to be gone back to.
    CXString keptDirectory;
    win::IStream* stream = nullptr;
    bool loaded = false;
    try {
        loadFromStream(data, length, keptDirectory, stream, loaded);
    } catch (...) {
        // Cleanup must come first, as convertLoadFailure never returns. The exception stays in
        // flight meanwhile, so it can still be rethrown there.
        ParseCleanup(keptDirectory, stream, false);
        convertLoadFailure();
    }
    // XML that is not well formed arrives here and not in the handler: MSXML answers the load with
    // false, and the details are in its parse error object. The stream and the folder have been
    // dealt with by then.
    if (!loaded) {
        const std::string description = utf8Of(describeParseError());
        kelvoThrowCarrying<CPKpifParseException>(
            KELVO_THROW_SITE("CPKpifParseException", "MicrosoftXmlParser::parse"),
            CPKpifParseException::ERROR_REPORTED_DURING_PARSE, "Failure to parse the XML: %s",
            description);
    }
}

void MicrosoftXmlParser::enterSystemIdFolder(CXString& keptDirectory) const {
    win::WCHAR current[win::MAX_PATH] = {};
    const win::DWORD length = win::GetCurrentDirectoryW(win::MAX_PATH, current);
    // On success the call returns the length without the NUL; when the buffer is too small it
    // returns the size needed, which is at least MAX_PATH. In that case, or on failure,
    // keptDirectory stays empty and no folder is restored later.
    if (length > 0 && length < win::MAX_PATH) {
        keptDirectory = CXString(current);
    }
    // Whatever the call answers: a folder that cannot be entered leaves the
    // load to find what it can.
    win::SetCurrentDirectoryW(static_cast<const char16_t*>(folderOf(getSystemId())));
}

void MicrosoftXmlParser::loadFromStream(const unsigned char* data, unsigned long length,
                                        CXString& keptDirectory, win::IStream*& stream,
                                        bool& loaded) {
    // Stored in the caller's variable at once, so that ParseCleanup can release it if a later step
    // throws.
    stream = streamOver(data, length);
    const bool validate = doValidationOnParse();
    // A stream carries no path, so relative references to a DTD can only be found through the
    // current folder. That folder is shared by the whole process, hence the return to the old one
    // after the load.
    if (validate) {
        enterSystemIdFolder(keptDirectory);
    }
    // The temporary pointer ends with this statement; the raw pointer stays valid because
    // document_ holds its own reference.
    win::IXMLDOMDocument2* document =
        require(win::ComPtr<win::IXMLDOMDocument2>(document_.comPointer()));
    // The load has to be synchronous: otherwise it could return before parsing ended, successful
    // would not tell the outcome, and the folder would be changed back too early.
    check(document->put_async(win::VARIANT_FALSE), document);
    check(document->put_resolveExternals(validate ? win::VARIANT_TRUE : win::VARIANT_FALSE),
          document);
    check(document->put_validateOnParse(validate ? win::VARIANT_TRUE : win::VARIANT_FALSE),
          document);
    // MSXML 6 refuses a DOCTYPE by default. Switching ProhibitDTD off lets a document that has one
    // load without validation, while resolveExternals, off in this case, keeps external parts from
    // being fetched.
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
    // The variant only borrows the stream: no reference is added, so it must not be cleared, or
    // the Release below would be one too many.
    source.punkVal = stream;
    win::VARIANT_BOOL successful = win::VARIANT_FALSE;
    check(document->load(source, &successful), document);
    // A parse error is not a failing HRESULT, so check lets it pass and this flag alone tells
    // parseBytes about it.
    loaded = successful != win::VARIANT_FALSE;
    stream->Release();
    // Set to null together with the release, so that ParseCleanup does not release the stream
    // again if a later step throws.
    stream = nullptr;
    if (!keptDirectory.IsEmpty()) {
        win::SetCurrentDirectoryW(static_cast<const char16_t*>(keptDirectory));
        keptDirectory = CXString();
    }
}

void MicrosoftXmlParser::ParseCleanup(CXString& keptDirectory, win::IStream*& stream, bool) const {
    // Undoes only what is still open and resets both variables, so it does no harm after a load
    // that had already released the stream or gone back to the old folder.
    if (stream != nullptr) {
        stream->Release();
        stream = nullptr;
    }
    if (!keptDirectory.IsEmpty()) {
        win::SetCurrentDirectoryW(static_cast<const char16_t*>(keptDirectory));
        keptDirectory = CXString();
    }
}

CXString MicrosoftXmlParser::describeParseError() const {
    win::IXMLDOMDocument2* document =
        require(win::ComPtr<win::IXMLDOMDocument2>(document_.comPointer()));
    win::ComPtr<win::IXMLDOMParseError> error;
    check(document->get_parseError(error.put()), document);
    win::IXMLDOMParseError& parseError = *require(error);
    const win::LONG code = numberOf(&win::IXMLDOMParseError::get_errorCode, parseError);
    // The load can answer false without a parse error on record; the other fields would then say
    // nothing useful.
    if (code == 0) {
        return CXString("No MSXML Parse Error reported (error code = 0)");
    }
    // The code is given twice, as a signed decimal and as its 32-bit pattern: -1072896760 also
    // appears as 0xc00ce508.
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
    // Held in a local so that its c_str stays valid for the call. The Source and Description
    // temporaries live until the end of the formatting statement, which is long enough. %S takes
    // wide text in this narrow format.
    const std::u16string message = error.ErrorMessage();
    InternalKelvoCP::FormatBuffer buffer;
    InternalKelvoCP::SafeFormatWorker(
        buffer, "_com_error - Code=0x%lx. Message='%S'. Source='%S'. Description='%S'",
        static_cast<win::DWORD>(error.Error()), message.c_str(), error.Source().c_str(),
        error.Description().c_str());
    return CXString(std::string(buffer.getText()).c_str());
}
