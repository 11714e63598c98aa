/*
 * Fills and copies the record of one debug message, and derives the bare file name from the stored
 * path when asked.
 */
#include "diagnostics/KelvoDebugMessage.h"

#include "hosting/utilities/KelvoUtilities.h"

KelvoDebugMessage::KelvoDebugMessage(const CXString& messageText, const CXString& pathAndFileName,
                                     std::uint32_t lineNumber, const CXString& methodName)
    : m_messageText(messageText), m_pathAndFileName(pathAndFileName), m_lineNumber(lineNumber),
      m_methodName(methodName) {}

KelvoDebugMessage& KelvoDebugMessage::operator=(const KelvoDebugMessage& other) {
    if (this != &other) {
        m_messageText = other.m_messageText;
        m_pathAndFileName = other.m_pathAndFileName;
        m_lineNumber = other.m_lineNumber;
        m_methodName = other.m_methodName;
    }
    return *this;
}

// Worked out at each call, so no second field has to be kept in step with the path.
CXString KelvoDebugMessage::GetFileName() const {
    return KelvoUtilities::getFileNameFromFullPath(m_pathAndFileName);
}
