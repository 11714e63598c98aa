// IPAddressUtility: the text rules for device addresses that travel in URLs:
// telling an IPv6 address from the rest (two or more ":"), the bracketed
// URL-ready IPv6 form ("[fe80::1%254]", each "%" of a zone written "%25"),
// the host of a URL, and the URL-ready form undone. The rules work on UTF-16
// units, are case-sensitive, never fail, and give an empty text for an empty
// text.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

class KELVO_API IPAddressUtility {
public:
    static bool IsIPv6Address(const CXString& text);
    // The text cut at its first "%" (a zone) and then at its first "/", a
    // bracket opened before the cut closed again.
    static CXString
    HandleThePercentSignsAndSlashesInRawOrUrlReadyIPv6LocalLinkAddresses(CXString text);
    // A raw IPv6 address in brackets, its zone and anything after a "/" cut
    // away; any other text only cut at its first "%" and first "/".
    static CXString MakeIPv6AddressUrlReady(const CXString& text);
    // The host of a URL (scheme, port and path dropped), unescaped.
    static CXString GetRawIpOrHostnameFromUrl(const CXString& url);
    // A bracketed URL-ready text without brackets, "%25" as "%", then cut
    // as HandleThePercentSigns... cuts.
    static CXString UnescapeUrlReadyIpOrHostname(const CXString& text);

protected:
    static int CountColons(const CXString& text);
};
