// The free functions through which library code and the driver family's
// other modules reach optional services of the library host: creating the
// XML parser, turning an exception in flight into a result or into a parse
// exception, and describing a COM error.
#pragma once

#include "CorvaneExport.h"
#include "errors/CPKpifParseException.h"
#include "platform/WinTypes.h"
#include "text/CPString.h"
#include "text/CXString.h"

#include <memory>

class ByteBuffer;
class KelvoXmlParser;

namespace win {
class _com_error;
}

namespace UtilitiesLibraryHost {

// A new MicrosoftXmlParser built with the two arguments; its constructor's
// exceptions pass to the caller.
KELVO_API std::unique_ptr<KelvoXmlParser> CreateMicrosoftXmlParser(const CXString& systemId,
                                                                   bool validateOnParse);

// To be called while an exception is being handled: swallows it, whatever it
// is, and answers E_FAIL. The text (what was being done) is not used.
KELVO_API win::HRESULT
CatchPossibleComErrorExceptionAndAssertUnreachable(const CPString& whileText);

// To be called while an exception is being handled: a CPKpifParseException
// goes on unchanged; a _com_error, another CPException or anything else
// becomes a new CPKpifParseException with the given code and a message that
// describes what was caught, raised through the library's throw path.
[[noreturn]] KELVO_API void
CatchPossibleComErrorExceptionAndThrowKpifParseException(CPKpifParseException::ExceptionCode code);

// Expands a cabinet-compressed buffer (CabCompressedBuffer::UncompressBuffer)
// into out and answers true; the expansion's exceptions pass to the caller.
KELVO_API bool UncompressCabCompressedBufferIfSupported(ByteBuffer& compressed, ByteBuffer& out);

// The calling application's file name without extension or spaces, as
// Application::GetCallingApplicationFilenameWithoutExtensionOrSpaces gives it.
KELVO_API CXString TryGetCallingApplicationFilenameWithoutExtensionOrSpaces();

// The same text as MicrosoftXmlParser::formatCOMExceptionDisplayString.
KELVO_API CXString formatCOMExceptionDisplayString(win::_com_error& error);

} // namespace UtilitiesLibraryHost
