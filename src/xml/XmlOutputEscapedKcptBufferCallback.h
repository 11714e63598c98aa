// A sink that turns XML into PJL command lines in a byte buffer: "@PJL KCPT "
// before the first line when the buffer starts empty, the same prefix after
// every CR LF of a chunk (a lone CR or LF, or a pair split across two chunks,
// is left as it is), and CR LF at the end.
// The target belongs to the caller and must outlive the sink, which never
// clears or frees it.
#pragma once

#include "CorvaneExport.h"
#include "xml/XmlOutputCallback.h"

class ByteBuffer;

class KELVO_API XmlOutputEscapedKcptBufferCallback : public XmlOutputCallback {
public:
    explicit XmlOutputEscapedKcptBufferCallback(ByteBuffer& target) noexcept : target_(target) {}
    XmlOutputEscapedKcptBufferCallback(ByteBuffer& target,
                                       EnhanceXmlLegibilityEnum legibility) noexcept
        : XmlOutputCallback(legibility), target_(target) {}

    void HandleOutput(unsigned char* const data, unsigned long length) override;
    // Appends CR LF, whatever the target ends with.
    void DoProcessingAtEndOfXmlOutput() override;

private:
    ByteBuffer& target_;
};
