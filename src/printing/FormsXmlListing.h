// The forms kept by a CForms as the XML text the flat interface hands out:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Forms>
//   \t<Form id="4" type="user" width="..." height="..." ia_left="..."
//      ia_top="..." ia_right="..." ia_bottom="..." keyword="...">
//      <![CDATA[name]]></Form>\r\n          (one line per form, in order)
//   </Forms>                                 (no line break after it)
//
// type is "built_in", "printer" or "user" (also for flags it does not know);
// sizes are unsigned decimals in thousandths of a millimetre. The keyword is
// escaped as attribute text (&, <, >, ") and a "]]>" in the name is split
// across two CDATA sections, so every listing is well-formed; other names and
// keywords come out as they are. The text is UTF-16 although it declares
// UTF-8, as its readers expect.
#pragma once

#include "printing/CForms.h"

#include <string>

class FormsXmlListing {
public:
    static std::u16string build(CForms& forms);

private:
    static void appendForm(std::u16string& text, const CForms::_KLV_FORM_INFO& form);
    static void appendNumber(std::u16string& text, win::DWORD value);
    static void appendAttributeText(std::u16string& text, std::u16string_view value);
    static void appendCharacterData(std::u16string& text, std::u16string_view value);
};
