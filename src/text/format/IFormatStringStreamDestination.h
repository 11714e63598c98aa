// The stream face of a format destination: conversions that go through a
// standard output stream write into the stream buffer it gives out, and the
// destination takes that text over into its own when asked to flush.
#pragma once

#include "CorvaneExport.h"

#include <iosfwd>

namespace InternalKelvoCP {

class KELVO_API IFormatStringStreamDestination {
public:
    virtual ~IFormatStringStreamDestination();
    // The destination owns the stream buffer; it stays valid while the
    // destination lives.
    virtual std::streambuf* getStreamBuffer() = 0;
    // Moves what was written into the stream buffer into the destination's text
    // and leaves the stream buffer empty.
    virtual void flushStreamBuffer() = 0;

protected:
    IFormatStringStreamDestination() = default;
    IFormatStringStreamDestination(const IFormatStringStreamDestination&) = default;
    IFormatStringStreamDestination& operator=(const IFormatStringStreamDestination&) = default;
};

} // namespace InternalKelvoCP
