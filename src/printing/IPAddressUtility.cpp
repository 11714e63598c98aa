/*
 * Converts device addresses between raw, bracketed and URL form by plain text cutting. No address
 * is parsed or validated: the number of colons and a leading bracket decide which path a text
 * takes. Both conversions, and the host extraction that ends in the unescaping, finish with the
 * same cut at "%" and "/", so a zone does not survive.
 */
#include "printing/IPAddressUtility.h"

namespace {

bool startsWith(const CXString& text, win::WCHAR unit) {
    return text.GetLength() > 0 && text[0] == unit;
}

// The text before the first separator; when that cut away the closing
// bracket of a bracketed address, the bracket is closed again.
void cutAtFirst(CXString& text, win::WCHAR separator) {
    const int at = text.Find(separator);
    if (at < 0) {
        return;
    }
    // From "[fe80::1%4]" a cut at "%" leaves "[fe80::1", which becomes "[fe80::1]". In
    // "[fe80::1]/x" the bracket survives the cut and nothing is added.
    text = text.Left(at);
    if (text.Find(u'[') >= 0 && text.Find(u']') < 0) {
        text += u']';
    }
}

} // namespace

int IPAddressUtility::CountColons(const CXString& text) {
    int colons = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        colons += text[i] == u':' ? 1 : 0;
    }
    return colons;
}

bool IPAddressUtility::IsIPv6Address(const CXString& text) {
    return CountColons(text) >= 2;
}

CXString IPAddressUtility::HandleThePercentSignsAndSlashesInRawOrUrlReadyIPv6LocalLinkAddresses(
    CXString text) {
    cutAtFirst(text, u'%');
    cutAtFirst(text, u'/');
    return text;
}

CXString IPAddressUtility::MakeIPv6AddressUrlReady(const CXString& text) {
    CXString result = text;
    if (IsIPv6Address(text) && !startsWith(text, u'[')) {
        result = CXString(u"[") + text + u"]";
        result.Replace(u"%", u"%25");
    }
    return HandleThePercentSignsAndSlashesInRawOrUrlReadyIPv6LocalLinkAddresses(result);
}

CXString IPAddressUtility::GetRawIpOrHostnameFromUrl(const CXString& url) {
    CXString result = url;
    if (const int scheme = result.Find(u"://"); !result.IsEmpty() && scheme >= 0) {
        result = result.Mid(scheme + 3);
    }
    if (startsWith(result, u'[')) {
        if (const int close = result.Find(u']'); close >= 0) {
            result = result.Left(close + 1); // a port or path after the bracket goes
        }
    } else {
        // Exactly one colon is taken as a port separator: "host:80/x" becomes "host". With two or
        // more the text may be an unbracketed IPv6 address, whose colons must stay.
        if (CountColons(result) == 1) {
            result = result.Left(result.Find(u':'));
        }
        if (const int slash = result.Find(u'/'); slash >= 0) {
            result = result.Left(slash);
        }
    }
    return UnescapeUrlReadyIpOrHostname(result);
}

CXString IPAddressUtility::UnescapeUrlReadyIpOrHostname(const CXString& text) {
    CXString result = text;
    // "[fe80::1%254]" turns into "fe80::1%4" here and into "fe80::1" by the final cut. Text
    // without a leading bracket keeps its "%25" up to that cut.
    if (startsWith(result, u'[')) {
        result.Remove(u'[');
        result.Remove(u']');
        result.Replace(u"%25", u"%");
    }
    return HandleThePercentSignsAndSlashesInRawOrUrlReadyIPv6LocalLinkAddresses(result);
}
