/*
 * Gives library code plain functions for XML parser creation, cabinet expansion, the calling
 * application's name and exception translation. The two Catch functions must be called from inside
 * a handler, because they rethrow the current exception to find out what it is.
 */
#include "hosting/UtilitiesLibraryHost.h"

#include "compression/CabCompressedBuffer.h"
#include "errors/ReportedThrow.h"
#include "platform/WinError.h"
#include "platform/com/ComError.h"
#include "system/user/Application.h"
#include "text/CPStringUtils.h"
#include "text/format/ReadableTypeName.h"
#include "xml/MicrosoftXmlParser.h"

#include <exception>
#include <string>
#include <typeinfo>

namespace UtilitiesLibraryHost {

namespace {

// The length is passed explicitly, so the copy does not stop at an embedded zero character.
std::string narrowed(const CXString& text) {
    return CPStringUtils::narrowToStdString(
        std::u16string(text, static_cast<std::size_t>(text.GetLength())));
}

// The message the parse exception carries for what is in flight; a
// CPKpifParseException itself goes on unchanged.
std::string messageForCaughtException() {
    try {
        throw;
    } catch (win::_com_error& error) {
        return "COM Exception caught: " + narrowed(formatCOMExceptionDisplayString(error));
    } catch (const CPKpifParseException&) {
        // Leaves the function with the original exception, so the caller's own throw is never
        // reached. This handler must stay ahead of the CPException one, which would turn a parse
        // exception into message text.
        throw;
    } catch (const CPException& error) {
        return "CPException caught. Derived type: '" +
               InternalKelvoCP::readableTypeName(typeid(error)) + "' Details:\r\n\r\n" +
               CPException::getExceptionDescription(error);
    } catch (...) {
        return "This is a non-parser exception.";
    }
}

} // namespace

std::unique_ptr<KelvoXmlParser> CreateMicrosoftXmlParser(const CXString& systemId,
                                                         bool validateOnParse) {
    return std::make_unique<MicrosoftXmlParser>(systemId, validateOnParse);
}

// The exception ends in the empty handler, so the caller sees only E_FAIL.
win::HRESULT CatchPossibleComErrorExceptionAndAssertUnreachable(const CPString&) {
    try {
        throw;
    } catch (...) {
    }
    return win::E_FAIL;
}

void CatchPossibleComErrorExceptionAndThrowKpifParseException(
    CPKpifParseException::ExceptionCode code) {
    const std::string message = messageForCaughtException();
    // The message goes in as an argument to "%s", so a percent sign in the caught text is not read
    // as a format directive.
    kelvoThrowCarrying<CPKpifParseException>(
        KELVO_THROW_SITE(
            "CPKpifParseException",
            "UtilitiesLibraryHost::CatchPossibleComErrorExceptionAndThrowKpifParseException"),
        code, "%s", message.c_str());
}

// The result is true whenever the call returns; a failed expansion shows only as an exception.
bool UncompressCabCompressedBufferIfSupported(ByteBuffer& compressed, ByteBuffer& out) {
    CabCompressedBuffer::UncompressBuffer(compressed, out);
    return true;
}

CXString TryGetCallingApplicationFilenameWithoutExtensionOrSpaces() {
    return Application::GetCallingApplicationFilenameWithoutExtensionOrSpaces();
}

CXString formatCOMExceptionDisplayString(win::_com_error& error) {
    return MicrosoftXmlParser::formatCOMExceptionDisplayString(error);
}

} // namespace UtilitiesLibraryHost
