/*
 * Does for a UTF-8 string what the byte buffer sink does: prefix, replaced line breaks, then a
 * closing break. The state between chunks lies in the target alone.
 */
#include "xml/XmlOutputEscapedKcptUtf8StringCallback.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "text/CPString.h"
#include "xml/PjlLineEscaping.h"

void XmlOutputEscapedKcptUtf8StringCallback::HandleOutput(unsigned char* const data,
                                                          unsigned long length) {
    // An empty chunk must not trigger the opening prefix below.
    if (length == 0) {
        return;
    }
    if (target_.sizeOfUtf8RawBytes().value() == 0) {
        target_.insert(CPString::npos, PjlLineEscaping::kLinePrefix);
    }
    KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToCPString(
        reinterpret_cast<const char*>(data), length, PjlLineEscaping::kLineBreak,
        PjlLineEscaping::kLineBreakAndPrefix, target_, 0);
}

// Runs even if no chunk came, so the target then gains a bare line break.
void XmlOutputEscapedKcptUtf8StringCallback::DoProcessingAtEndOfXmlOutput() {
    target_.insert(CPString::npos, PjlLineEscaping::kLineBreak);
}
