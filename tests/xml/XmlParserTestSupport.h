// Test support for the parser's loads and serialisations: a sink that records
// what it is handed (and can be told to raise), and the text of a parser's
// plain and indented output.
#pragma once

#include "xml/MicrosoftXmlParser.h"
#include "xml/XmlOutputCallback.h"
#include "xml/XmlOutputUtf8StringCallback.h"

#include "text/CPString.h"

#include <functional>
#include <string>

namespace corvane::testing {

class RecordingSink final : public XmlOutputCallback {
public:
    explicit RecordingSink(EnhanceXmlLegibilityEnum legibility = PLAIN_XML_OUTPUT)
        : XmlOutputCallback(legibility) {}

    void HandleOutput(unsigned char* const data, unsigned long length) override {
        ++chunks;
        if (raise) {
            raise();
        }
        bytes.append(reinterpret_cast<const char*>(data), length);
    }
    void DoProcessingAtEndOfXmlOutput() override { ++ends; }

    std::string bytes;
    int chunks = 0;
    int ends = 0;
    std::function<void()> raise;
};

inline std::string serialised(MicrosoftXmlParser& parser, bool indented,
                              bool dropEmptyInternalSubset = false) {
    RecordingSink sink(indented ? XmlOutputCallback::ENHANCE_XML_LEGIBILITY
                                : XmlOutputCallback::PLAIN_XML_OUTPUT);
    parser.convertToXmlStream(sink, dropEmptyInternalSubset);
    return sink.bytes;
}

} // namespace corvane::testing
