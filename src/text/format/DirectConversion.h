// The conversions the format engine renders itself, without the C runtime:
// integer conversions with any flags, width, precision and size prefix of the
// dialect, a plain "%p", and floating-point conversions without flags or width
// (their digits from std::to_chars, which is exact and knows no locale). Each
// writes what the C runtime path would write for the same conversion and
// argument, byte for byte. Anything else (a '*', an unknown character, an
// argument of another kind, a very wide field) is left to the runtime path.
#pragma once

#include "CorvaneExport.h"
#include "text/format/CrtArgument.h"
#include "text/format/FormatStringBuffer.h"

namespace InternalKelvoCP {

class KELVO_API DirectConversion {
public:
    // afterPercent: the format text just past a conversion's '%'. Appends the
    // rendered conversion and returns where the format goes on, or returns
    // null having written nothing when the conversion is not one of these.
    static const char* tryRender(FormatStringBuffer<1024>& buffer, const char* afterPercent,
                                 const CrtArgument& argument);
};

} // namespace InternalKelvoCP
