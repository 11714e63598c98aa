#include "text/format/TemporaryFormatStringBufferStream.h"

namespace InternalKelvoCP {

TemporaryFormatStringBufferStream::TemporaryFormatStringBufferStream(
    IFormatStringStreamDestination& destination)
    : std::ostream(destination.getStreamBuffer()), destination_(destination) {}

TemporaryFormatStringBufferStream::~TemporaryFormatStringBufferStream() {
    if (flushed_) {
        return;
    }
    try {
        destination_.flushStreamBuffer();
    } catch (...) {
        // Nothing can be reported from here; flushToDestination is the path
        // that lets such a failure reach the caller.
    }
}

void TemporaryFormatStringBufferStream::flushToDestination() {
    flushed_ = true;
    destination_.flushStreamBuffer();
}

} // namespace InternalKelvoCP
