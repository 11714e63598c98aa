/*
 * Feeds each chunk through a search and replace that writes straight into the target, with an
 * opening prefix before it and a closing line break after the last chunk.
 */
#include "xml/XmlOutputEscapedKcptBufferCallback.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "values/ByteBuffer.h"
#include "xml/PjlLineEscaping.h"

void XmlOutputEscapedKcptBufferCallback::HandleOutput(unsigned char* const data,
                                                      unsigned long length) {
    if (length == 0) {
        return;
    }
    // Looks at the target, not at a first-call flag: a buffer that already holds bytes gets no
    // opening prefix.
    if (target_.empty()) {
        // sizeof counts the terminating zero, hence the minus one.
        target_.appendLpbyte(reinterpret_cast<const unsigned char*>(PjlLineEscaping::kLinePrefix),
                             sizeof PjlLineEscaping::kLinePrefix - 1);
    }
    KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(
        reinterpret_cast<const char*>(data), length, PjlLineEscaping::kLineBreak,
        PjlLineEscaping::kLineBreakAndPrefix, target_, 0);
}

void XmlOutputEscapedKcptBufferCallback::DoProcessingAtEndOfXmlOutput() {
    target_.appendLpbyte(reinterpret_cast<const unsigned char*>(PjlLineEscaping::kLineBreak),
                         sizeof PjlLineEscaping::kLineBreak - 1);
}
