/*
 * Drives one zlib stream through a begin, step and end cycle and wraps zlib's one-shot calls. A
 * begin call sets up the stream and records its mode, setInput and setOutput point it at memory,
 * deflate or inflate moves both windows forward, and end releases it by the recorded mode. The
 * begin, restart, step and end calls also ask for an armed test failure, which replaces zlib's
 * result.
 */
#include "platform/kernel/ZlibStream.h"

#include "platform/machine/FaultInjection.h"

#include <zlib.h>

#include <cstring>

namespace win {

namespace {

// The zlib code a test armed for point, or 0 when none is armed.
int injectedZlibFailure(machine::FaultPoint point) noexcept {
    const DWORD armed = machine::takeInjectedFailure(point);
    // An armed 3 comes back as -3, which is Z_DATA_ERROR. Since Z_OK is 0, callers can test the
    // result as a condition.
    return armed == 0 ? Z_OK : -static_cast<int>(armed);
}

int zlibFlush(ZlibStream::Flush flush) noexcept {
    return flush == ZlibStream::Flush::Finish ? Z_FINISH : Z_NO_FLUSH;
}

} // namespace

struct ZlibStream::State {
    z_stream stream;
};

// The stream lives on the heap because zlib's internal state points back to its z_stream, whose
// address must therefore stay the same from begin to end.
ZlibStream::ZlibStream() : state_(std::make_unique<State>()) {
    // Null zalloc, zfree and opaque make zlib use its own allocator; the init calls read them.
    // Zeroed counters also let the totals be read before any begin.
    std::memset(&state_->stream, 0, sizeof(state_->stream));
}

ZlibStream::~ZlibStream() {
    end();
}

int ZlibStream::beginDeflate(int level) noexcept {
    // Asked before zlib is called, so an injected failure allocates nothing and leaves mode_ as it
    // was.
    if (const int injected = injectedZlibFailure(machine::FaultPoint::deflateInit)) {
        return injected;
    }
    const int result = deflateInit(&state_->stream, level);
    if (result == Z_OK) {
        mode_ = Mode::Deflating;
    }
    return result;
}

int ZlibStream::beginInflate() noexcept {
    if (const int injected = injectedZlibFailure(machine::FaultPoint::inflateInit)) {
        return injected;
    }
    // inflateInit reads next_in and avail_in: no input yet.
    state_->stream.next_in = Z_NULL;
    state_->stream.avail_in = 0;
    const int result = inflateInit(&state_->stream);
    if (result == Z_OK) {
        mode_ = Mode::Inflating;
    }
    return result;
}

int ZlibStream::beginRawInflate() noexcept {
    if (const int injected = injectedZlibFailure(machine::FaultPoint::inflateInit)) {
        return injected;
    }
    state_->stream.next_in = Z_NULL;
    state_->stream.avail_in = 0;
    // A negative window size is zlib's way of asking for no wrapper.
    const int result = inflateInit2(&state_->stream, -MAX_WBITS);
    if (result == Z_OK) {
        // Raw and wrapped streams share this mode, because inflateEnd and inflateReset treat both
        // alike.
        mode_ = Mode::Inflating;
    }
    return result;
}

int ZlibStream::restartInflate() noexcept {
    if (const int injected = injectedZlibFailure(machine::FaultPoint::inflateInit)) {
        return injected;
    }
    if (mode_ != Mode::Inflating) {
        return Z_STREAM_ERROR;
    }
    // Input left from the previous data is dropped, so setInput must follow. The output window
    // stays in force, while inflateReset sets both totals back to 0.
    state_->stream.next_in = Z_NULL;
    state_->stream.avail_in = 0;
    return inflateReset(&state_->stream);
}

// Replaces the window, so unread bytes of the old one must be passed again. The totals run on.
void ZlibStream::setInput(const unsigned char* bytes, std::uint32_t count) noexcept {
    // zlib never writes through next_in; its type is not const only for old C.
    state_->stream.next_in = const_cast<Bytef*>(bytes);
    state_->stream.avail_in = count;
}

void ZlibStream::setOutput(unsigned char* room, std::uint32_t count) noexcept {
    state_->stream.next_out = room;
    state_->stream.avail_out = count;
}

int ZlibStream::deflate(Flush flush) noexcept {
    if (const int injected = injectedZlibFailure(machine::FaultPoint::deflate)) {
        return injected;
    }
    // With Finish, Z_OK means the output window filled up: give more room and call again until
    // Z_STREAM_END. The leading :: is needed because the member hides zlib's function of the same
    // name.
    return ::deflate(&state_->stream, zlibFlush(flush));
}

int ZlibStream::inflate(Flush flush) noexcept {
    if (const int injected = injectedZlibFailure(machine::FaultPoint::inflate)) {
        return injected;
    }
    return ::inflate(&state_->stream, zlibFlush(flush));
}

int ZlibStream::end() noexcept {
    const Mode ending = mode_;
    // Cleared first, so a second end, including the destructor's, releases nothing twice and
    // returns Z_OK.
    mode_ = Mode::Idle;
    int result = Z_OK;
    if (ending == Mode::Deflating) {
        // zlib answers Z_DATA_ERROR here when a stream is dropped before it was finished. The
        // release comes before the fault check, so an injected failure leaks nothing.
        result = deflateEnd(&state_->stream);
        if (const int injected = injectedZlibFailure(machine::FaultPoint::deflateEnd)) {
            result = injected;
        }
    } else if (ending == Mode::Inflating) {
        result = inflateEnd(&state_->stream);
        if (const int injected = injectedZlibFailure(machine::FaultPoint::inflateEnd)) {
            result = injected;
        }
    }
    return result;
}

std::uint64_t ZlibStream::totalIn() const noexcept {
    return state_->stream.total_in;
}

std::uint64_t ZlibStream::totalOut() const noexcept {
    return state_->stream.total_out;
}

std::uint32_t ZlibStream::availableInput() const noexcept {
    return state_->stream.avail_in;
}

// The bytes produced are the window's size less this: a window of 4096 with 96 left holds 4000.
std::uint32_t ZlibStream::availableOutput() const noexcept {
    return state_->stream.avail_out;
}

int ZlibStream::compress(unsigned char* output, std::uint64_t& outputLength,
                         const unsigned char* input, std::uint64_t inputLength,
                         int level) noexcept {
    uLongf written = static_cast<uLongf>(outputLength);
    const int result = compress2(output, &written, input, static_cast<uLong>(inputLength), level);
    // Written back whatever the result, so the length counts only after Z_OK. Too little room
    // gives Z_BUF_ERROR.
    outputLength = written;
    return result;
}

int ZlibStream::uncompress(unsigned char* output, std::uint64_t& outputLength,
                           const unsigned char* input, std::uint64_t& inputLength) noexcept {
    uLongf written = static_cast<uLongf>(outputLength);
    uLong read = static_cast<uLong>(inputLength);
    const int result = uncompress2(output, &written, input, &read);
    outputLength = written;
    // For 100 input bytes whose stream ends after 80, this becomes 80, and the caller finds the
    // rest from there.
    inputLength = read;
    return result;
}

} // namespace win
