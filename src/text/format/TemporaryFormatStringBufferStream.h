// A short-lived output stream over a format destination: numbers and other
// values that the engine writes with the standard inserters go through one of
// these, in the stream's default state, and land in the destination's text.
#pragma once

#include "CorvaneExport.h"
#include "text/format/IFormatStringStreamDestination.h"

#include <ostream>

namespace InternalKelvoCP {

class KELVO_API TemporaryFormatStringBufferStream : public std::ostream {
public:
    explicit TemporaryFormatStringBufferStream(IFormatStringStreamDestination& destination);
    // Hands anything not yet flushed to the destination. A failure there (out
    // of memory) cannot leave a destructor, so callers that must see it call
    // flushToDestination first.
    ~TemporaryFormatStringBufferStream() override;

    TemporaryFormatStringBufferStream(const TemporaryFormatStringBufferStream&) = delete;
    TemporaryFormatStringBufferStream& operator=(const TemporaryFormatStringBufferStream&) = delete;

    // Moves what was written so far into the destination's text; throws what
    // the destination throws.
    void flushToDestination();

private:
    IFormatStringStreamDestination& destination_;
    bool flushed_ = false;
};

} // namespace InternalKelvoCP
