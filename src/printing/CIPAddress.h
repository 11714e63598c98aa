// Network addresses of devices as the driver family names them. So far the
// forward lookup of a host name to the numeric text of its first IPv4
// address.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

class KELVO_API CIPAddress {
public:
    // False, the address untouched, for a name that is empty or only blanks.
    // Otherwise the address becomes the numeric text of the name's first IPv4
    // address (empty when it cannot be resolved), and the result says whether
    // it holds anything but blanks.
    static bool ConvertDNSToIPAddress(const CXString& name, CXString& address);
};
