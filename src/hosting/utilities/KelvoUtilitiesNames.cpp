// The version text and the registry-safe key names of KelvoUtilities.
#include "hosting/utilities/KelvoUtilities.h"

#include <array>

namespace KelvoUtilities {
namespace {

// The characters a registry key name of a printer may not hold as they are,
// in the order they are substituted (each substitute begins with a comma,
// which the name itself no longer holds).
struct Substitution {
    const win::WCHAR* character;
    const win::WCHAR* replacement;
};
constexpr std::array<Substitution, 9> kPrinterNameSubstitutions = {{
    {u"\\", u",BS"},
    {u"/", u",FS"},
    {u":", u",CN"},
    {u"*", u",AS"},
    {u"?", u",QM"},
    {u"\"", u",DQ"},
    {u"<", u",LT"},
    {u">", u",GT"},
    {u"|", u",PI"},
}};

// The text before its first comma.
CXString beforeFirstComma(const CXString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == u',') {
            return text.Left(i);
        }
    }
    return text;
}

// The 16 bits of version that begin at bit shift, as a 32-bit number.
win::LONG versionPart(std::uint64_t version, int shift) {
    return static_cast<win::LONG>((version >> shift) & 0xFFFFu);
}

} // namespace

CXString GetDisplayableFileVersion(std::uint64_t version) {
    CXString text;
    text.Format(u"%ld.%ld.%ld.%ld", versionPart(version, 48), versionPart(version, 32),
                versionPart(version, 16), versionPart(version, 0));
    return text;
}

CXString ConvertPortNameToSafeRegistryKeyName(const CXString& portName) {
    CXString port = beforeFirstComma(portName);
    if (port.IsEmpty()) {
        return CXString(u"PrinterPorts");
    }
    port.Replace(u'\\', u'/');
    return CXString(u"PrinterPorts\\") + port;
}

CXString ConvertSimplePrinterNameToSafeRegistryKeyName(const CXString& printerName) {
    CXString name = beforeFirstComma(printerName);
    if (name.IsEmpty()) {
        return name;
    }
    for (const Substitution& substitution : kPrinterNameSubstitutions) {
        name.Replace(substitution.character, substitution.replacement);
    }
    const int last = name.GetLength() - 1;
    if (name[last] == u' ') {
        name = name.Left(last) + u",SP";
    } else if (name[last] == u'.') {
        name = name.Left(last) + u",DT";
    }
    return name;
}

} // namespace KelvoUtilities
