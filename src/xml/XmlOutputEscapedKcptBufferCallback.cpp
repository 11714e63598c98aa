#include "xml/XmlOutputEscapedKcptBufferCallback.h"

#include "hosting/utilities/KelvoUtilities.h"
#include "values/ByteBuffer.h"
#include "xml/PjlLineEscaping.h"

#include <cstring>

void XmlOutputEscapedKcptBufferCallback::HandleOutput(unsigned char* const data,
                                                      unsigned long length) {
    if (length == 0) {
        return;
    }
    if (target_.empty()) {
        const auto* prefix = reinterpret_cast<const unsigned char*>(PjlLineEscaping::kLinePrefix);
        target_.insert(target_.end(), prefix, prefix + std::strlen(PjlLineEscaping::kLinePrefix));
    }
    KelvoUtilities::ReplaceOccurrencesOfAnsiStringAndAppendToByteBuffer(
        reinterpret_cast<const char*>(data), length, PjlLineEscaping::kLineBreak,
        PjlLineEscaping::kLineBreakAndPrefix, target_, 0);
}

void XmlOutputEscapedKcptBufferCallback::DoProcessingAtEndOfXmlOutput() {
    const auto* lineBreak = reinterpret_cast<const unsigned char*>(PjlLineEscaping::kLineBreak);
    target_.insert(target_.end(), lineBreak, lineBreak + 2);
}
