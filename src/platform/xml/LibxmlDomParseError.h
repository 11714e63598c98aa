// What one load of the DOM document reported, and the IXMLDOMParseError
// object that hands a copy of it out.
#pragma once

#include "platform/xml/MsXml.h"

#include <string>

namespace win::xml {

struct ParseErrorRecord {
    LONG errorCode = 0;
    std::u16string url;
    std::u16string reason;
    std::u16string sourceText;
    LONG line = 0;
    LONG linePosition = 0;
    LONG filePosition = 0;
};

class LibxmlDomParseError final : public SingleInterfaceObject<IXMLDOMParseError> {
public:
    explicit LibxmlDomParseError(ParseErrorRecord record) noexcept;

    HRESULT get_errorCode(LONG* errorCode) noexcept override;
    HRESULT get_url(BSTR* url) noexcept override;
    HRESULT get_reason(BSTR* reason) noexcept override;
    HRESULT get_srcText(BSTR* text) noexcept override;
    HRESULT get_line(LONG* line) noexcept override;
    HRESULT get_linepos(LONG* position) noexcept override;
    HRESULT get_filepos(LONG* position) noexcept override;

private:
    ParseErrorRecord record_;
};

} // namespace win::xml
