// The sink a parser serialises its document into: the bytes come in one or
// more HandleOutput chunks, then one DoProcessingAtEndOfXmlOutput call. The
// sink also says which serialisation it wants, the plain one or the
// indented one for human readers.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>

class KELVO_API XmlOutputCallback {
public:
    // Any value other than ENHANCE_XML_LEGIBILITY counts as plain.
    enum EnhanceXmlLegibilityEnum : std::int32_t {
        ENHANCE_XML_LEGIBILITY = 0,
        PLAIN_XML_OUTPUT = 1,
    };

    XmlOutputCallback() noexcept = default;
    explicit XmlOutputCallback(EnhanceXmlLegibilityEnum legibility) noexcept
        : legibility_(legibility) {}
    virtual ~XmlOutputCallback();

    // One chunk of serialised XML (length bytes at data).
    virtual void HandleOutput(unsigned char* const data, unsigned long length) = 0;
    // Called once after the last chunk; the base does nothing.
    virtual void DoProcessingAtEndOfXmlOutput();

    bool RequestingEnhancedLegibilityXml() const noexcept {
        return legibility_ == ENHANCE_XML_LEGIBILITY;
    }
    void SetXmlStreamLegibility(EnhanceXmlLegibilityEnum legibility) noexcept {
        legibility_ = legibility;
    }

private:
    EnhanceXmlLegibilityEnum legibility_ = PLAIN_XML_OUTPUT;
};
