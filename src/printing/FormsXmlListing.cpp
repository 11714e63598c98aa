/*
 * Renders the forms held by a CForms into one UTF-16 XML string. A single string is passed down
 * through the helpers, each of which only appends, so the order of the calls is the order of the
 * output. Numbers, attribute text and CDATA text each have their own helper because each needs
 * different treatment to stay valid XML.
 */
#include "printing/FormsXmlListing.h"

#include <charconv>

namespace {

constexpr char16_t kHeader[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Forms>";
constexpr char16_t kFooter[] = u"</Forms>";

const char16_t* typeOf(win::DWORD flags) {
    // Compares the whole flags value, not single bits, so a combination of flags falls to "user".
    switch (flags) {
    case win::FORM_BUILTIN:
        return u"built_in";
    case win::FORM_PRINTER:
        return u"printer";
    default:
        return u"user";
    }
}

} // namespace

std::u16string FormsXmlListing::build(CForms& forms) {
    std::u16string text = kHeader;
    for (int i = 0; i < static_cast<int>(forms.GetNumForms()); ++i) {
        appendForm(text, *forms.GetFormByIndex(i));
    }
    text += kFooter;
    return text;
}

void FormsXmlListing::appendForm(std::u16string& text, const CForms::_KLV_FORM_INFO& form) {
    // Puts its own space in front, so attributes can follow one another without separators.
    const auto attribute = [&text](const char16_t* name, win::DWORD value) {
        text += u' ';
        text += name;
        text += u"=\"";
        appendNumber(text, value);
        text += u'"';
    };
    text += u"\t<Form";
    attribute(u"id", form.number);
    text += u" type=\"";
    text += typeOf(form.flags);
    text += u'"';
    // Written unsigned, as the family's readers take them.
    attribute(u"width", static_cast<win::DWORD>(form.width));
    attribute(u"height", static_cast<win::DWORD>(form.height));
    attribute(u"ia_left", static_cast<win::DWORD>(form.left));
    attribute(u"ia_top", static_cast<win::DWORD>(form.top));
    attribute(u"ia_right", static_cast<win::DWORD>(form.right));
    attribute(u"ia_bottom", static_cast<win::DWORD>(form.bottom));
    text += u" keyword=\"";
    appendAttributeText(text, form.keyword);
    text += u"\"><![CDATA[";
    appendCharacterData(text, form.name);
    text += u"]]></Form>\r\n";
}

void FormsXmlListing::appendNumber(std::u16string& text, win::DWORD value) {
    // The largest DWORD, 4294967295, takes ten of the 16 characters. to_chars writes no
    // terminating zero, so the text is bounded by its end pointer.
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    static_cast<void>(error); // ten digits always fit
    text.append(digits, end);
}

void FormsXmlListing::appendAttributeText(std::u16string& text, std::u16string_view value) {
    for (const char16_t unit : value) {
        switch (unit) {
        case u'&':
            text += u"&amp;";
            break;
        case u'<':
            text += u"&lt;";
            break;
        case u'>':
            text += u"&gt;";
            break;
        case u'"':
            text += u"&quot;";
            break;
        default:
            text += unit;
        }
    }
}

void FormsXmlListing::appendCharacterData(std::u16string& text, std::u16string_view value) {
    // "]]>" would end the section: its ">" opens the next one.
    constexpr std::u16string_view kEnd = u"]]>";
    // A name "a]]>b" comes out as "a]]", the section break, then ">b". Cutting two units past the
    // match leaves the remainder starting with ">", so the same "]]>" cannot be found again and
    // the loop ends.
    for (std::size_t at = value.find(kEnd); at != std::u16string_view::npos;
         at = value.find(kEnd)) {
        text += value.substr(0, at + 2);
        text += u"]]><![CDATA[";
        value.remove_prefix(at + 2);
    }
    text += value;
}
