// The two size types of CPString: counts and indexes of code points, and counts
// and indexes of the bytes of its UTF-8 text ("raw bytes"). Both are 32-bit
// unsigned; 0xFFFFFFFF is the "no position" / "up to the end" marker of each
// (CPString::npos, CPString::nposRawBytes).
#pragma once

#include "text/StrictlyTypedIntegral.h"

struct SizeCodePoints32Struct {};
struct SizeRawBytes32Struct {};

using SizeCodePoints32 = StrictlyTypedIntegral<unsigned int, SizeCodePoints32Struct>;
using SizeRawBytes32 = StrictlyTypedIntegral<unsigned int, SizeRawBytes32Struct>;
