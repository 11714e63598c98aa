/*
 * Keeps the state that one cabinet operation shares and turns it into readable failures.
 * Construction enters the pseudo-file table and routes both files' messages into m_errorText, so
 * what went wrong inside a library callback is still at hand when RaiseLibraryFailure builds its
 * exception. The three name getters prepare strings for library calls and either fill a fixed-size
 * buffer or throw. GetErrorRecordText leaves the wording of a code to the derived class.
 */
#include "compression/CabContext.h"

#include "compression/CabPseudoFileTable.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "hosting/utilities/KelvoUtilities.h"
#include "platform/text/CodePage.h"
#include "text/format/InternalKelvoCP.h"

namespace {

// The text in the ANSI code page into buffer; an empty text always fits.
bool copyAnsi(const CXString& text, CabContext::NameBuffer& buffer) {
    buffer[0] = '\0';
    if (text.IsEmpty()) {
        return true;
    }
    // The length passed counts the terminator, so the call writes it too: 255 single-byte
    // characters need 256 bytes and just fit, while 256 need 257 and make the call return 0.
    const int written = win::WideCharToMultiByte(win::CP_ACP, 0, text, text.GetLength() + 1, buffer,
                                                 CabContext::kNameBufferSize, nullptr, nullptr);
    buffer[CabContext::kNameBufferSize - 1] = '\0';
    if (written <= 0) {
        // A failed conversion can leave part of the name behind, so the buffer is made an empty
        // string again.
        buffer[0] = '\0';
    }
    return written > 0;
}

// A format given here must take the file name, the context text and the buffer size in that order,
// as %s, %s and %ld.
[[noreturn]] void raiseNameFailure(const char* format, const CabAbstractFile& file,
                                   const char* contextText) {
    kelvoThrow<CPExceptionFileOperationCompression>(
        KELVO_THROW_SITE_IN("CPExceptionFileOperationCompression", "CabContext::CopyName",
                            KC_COMPRESS),
        format, file.GetName(), contextText, static_cast<win::LONG>(CabContext::kNameBufferSize));
}

} // namespace

CabContext::CabContext(CabAbstractFile* source, CabAbstractFile* destination)
    : m_source(source), m_destination(destination) {
    CabPseudoFileTable::Acquire();
    if (m_source != nullptr) {
        m_source->SetErrorTextTarget(&m_errorText);
    }
    if (m_destination != nullptr) {
        m_destination->SetErrorTextTarget(&m_errorText);
    }
}

CabContext::~CabContext() {
    m_errorText.Empty();
    CabPseudoFileTable::Release();
}

CXString CabContext::GetErrorRecordText() const {
    if (!m_errorRecord.fError) {
        return CXString(u"None");
    }
    // For an expansion, erfOper 2 with erfType 0 gives "2: FDIERROR_NOT_A_CABINET (Cabinet file
    // does not have the correct format) (err type=0)".
    CXString text =
        InternalKelvoCP::formatToCXString("%ld: ", static_cast<win::LONG>(m_errorRecord.erfOper));
    text += GetErrorCodeText(m_errorRecord.erfOper);
    text += InternalKelvoCP::formatToCXString(" (err type=%ld)",
                                              static_cast<win::LONG>(m_errorRecord.erfType));
    return text;
}

void CabContext::GetNameWithoutPathFromFileObject(const CabAbstractFile& file, NameBuffer& buffer,
                                                  const char* contextText) const {
    if (!copyAnsi(KelvoUtilities::getFileNameFromFullPath(file.GetName()), buffer)) {
        raiseNameFailure("Failed to copy the file name from the object (%s)%s! The buffer is "
                         "probably too small (%ld bytes)",
                         file, contextText);
    }
}

void CabContext::GetPathFromFileObject(const CabAbstractFile& file, NameBuffer& buffer,
                                       const char* contextText) const {
    if (!file.CopyPathPart(buffer, kNameBufferSize)) {
        raiseNameFailure("Failed to copy the file path from the object (%s)%s! The buffer is "
                         "probably too small (%ld bytes)",
                         file, contextText);
    }
}

void CabContext::GetPathAndNameFromFileObject(const CabAbstractFile& file, NameBuffer& buffer,
                                              const char* contextText) const {
    if (!copyAnsi(file.GetName(), buffer)) {
        raiseNameFailure("Failed to copy the file path and name from the object (%s)%s! The "
                         "buffer is probably too small (%ld bytes)",
                         file, contextText);
    }
}

void CabContext::RaiseLibraryFailure(const char* function, const char* format) const {
    kelvoThrow<CPExceptionCompression>(
        KELVO_THROW_SITE_IN("CPExceptionCompression", function, KC_COMPRESS), format,
        GetErrorRecordText(), m_errorText);
}
