// The DEVMODEW diagnostic texts of KelvoUtilities.
#include "hosting/utilities/KelvoUtilities.h"

#include <array>

namespace KelvoUtilities {
namespace {

// The Windows SDK names of the dmFields bits, bit 0 first.
constexpr std::array<const win::WCHAR*, 30> kFieldNames = {
    u"DM_ORIENTATION",
    u"DM_PAPERSIZE",
    u"DM_PAPERLENGTH",
    u"DM_PAPERWIDTH",
    u"DM_SCALE",
    u"DM_POSITION",
    u"DM_NUP",
    u"DM_DISPLAYORIENTATION",
    u"DM_COPIES",
    u"DM_DEFAULTSOURCE",
    u"DM_PRINTQUALITY",
    u"DM_COLOR",
    u"DM_DUPLEX",
    u"DM_YRESOLUTION",
    u"DM_TTOPTION",
    u"DM_COLLATE",
    u"DM_FORMNAME",
    u"DM_LOGPIXELS",
    u"DM_BITSPERPEL",
    u"DM_PELSWIDTH",
    u"DM_PELSHEIGHT",
    u"DM_DISPLAYFLAGS",
    u"DM_DISPLAYFREQUENCY",
    u"DM_ICMMETHOD",
    u"DM_ICMINTENT",
    u"DM_MEDIATYPE",
    u"DM_DITHERTYPE",
    u"DM_PANNINGWIDTH",
    u"DM_PANNINGHEIGHT",
    u"DM_DISPLAYFIXEDOUTPUT",
};

// Counts names actually appended, not bit positions.
constexpr int kNamesPerLine = 8;

} // namespace

const win::WCHAR* DevmodeModeString(win::DWORD /*mode*/) {
    return u"";
}

const win::WCHAR* HkeyString(win::HKEY /*key*/) {
    return u"";
}

// Builds the text by testing the bits of dmFields from the lowest up. A null pointer gives
// "Undefined", whereas a structure with none of the named bits set gives an empty text.
CXString DevmodeDmFieldString(const win::DEVMODEW* deviceMode) {
    if (deviceMode == nullptr) {
        return CXString(u"Undefined");
    }
    CXString text;
    int appended = 0;
    // The index is both the bit number and the table position, so the order of kFieldNames must
    // not change. Bits 30 and 31 have no entry and are ignored.
    for (std::size_t bit = 0; bit < kFieldNames.size(); ++bit) {
        if ((deviceMode->dmFields & (win::DWORD{1} << bit)) == 0) {
            continue;
        }
        if (!text.IsEmpty()) {
            text += u'|';
        }
        text += kFieldNames[bit];
        // The break follows the eighth name at once, so a ninth name begins its line with the
        // separator: "\n|DM_COPIES" when the lowest nine bits are set. With exactly eight names
        // the text ends in a line break.
        if (++appended % kNamesPerLine == 0) {
            text += u'\n';
        }
    }
    return text;
}

} // namespace KelvoUtilities
