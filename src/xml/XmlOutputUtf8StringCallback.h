// A sink that appends the serialised bytes, as they are, to a UTF-8 string.
// The target belongs to the caller and must outlive the sink, which never
// clears or frees it.
#pragma once

#include "CorvaneExport.h"
#include "xml/XmlOutputCallback.h"

class CPString;

class KELVO_API XmlOutputUtf8StringCallback : public XmlOutputCallback {
public:
    explicit XmlOutputUtf8StringCallback(CPString& target) noexcept : target_(target) {}
    XmlOutputUtf8StringCallback(CPString& target, EnhanceXmlLegibilityEnum legibility) noexcept
        : XmlOutputCallback(legibility), target_(target) {}

    void HandleOutput(unsigned char* const data, unsigned long length) override;

private:
    CPString& target_;
};
