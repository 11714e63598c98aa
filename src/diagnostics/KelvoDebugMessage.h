// KelvoDebugMessage: the value record of one debug message: its text, the
// source path and file name, the line and the method name. The getters return
// copies.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

#include <cstdint>

class KELVO_API KelvoDebugMessage {
public:
    // Three empty texts and line 0.
    KelvoDebugMessage() = default;
    KelvoDebugMessage(const CXString& messageText, const CXString& pathAndFileName,
                      std::uint32_t lineNumber, const CXString& methodName);
    KelvoDebugMessage(const KelvoDebugMessage& other) = default;
    KelvoDebugMessage& operator=(const KelvoDebugMessage& other);
    ~KelvoDebugMessage() = default;

    CXString GetMessageText() const { return m_messageText; }
    CXString GetPathAndFileName() const { return m_pathAndFileName; }
    // The part after the last backslash of the path and file name.
    CXString GetFileName() const;
    CXString GetMethodName() const { return m_methodName; }
    std::uint32_t GetLineNumber() const noexcept { return m_lineNumber; }

private:
    CXString m_messageText;
    CXString m_pathAndFileName;
    std::uint32_t m_lineNumber = 0;
    CXString m_methodName;
};
