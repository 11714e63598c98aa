// A sink that appends the serialised bytes, as they are, to a byte buffer.
// The target belongs to the caller and must outlive the sink, which never
// clears or frees it.
#pragma once

#include "CorvaneExport.h"
#include "xml/XmlOutputCallback.h"

class ByteBuffer;

class KELVO_API XmlOutputBufferCallback : public XmlOutputCallback {
public:
    explicit XmlOutputBufferCallback(ByteBuffer& target) noexcept : target_(target) {}
    XmlOutputBufferCallback(ByteBuffer& target, EnhanceXmlLegibilityEnum legibility) noexcept
        : XmlOutputCallback(legibility), target_(target) {}

    void HandleOutput(unsigned char* const data, unsigned long length) override;

private:
    ByteBuffer& target_;
};
