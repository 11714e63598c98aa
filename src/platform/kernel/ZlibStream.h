// ZlibStream: one zlib deflate or inflate stream (RFC 1950 framing: zlib
// header, deflate data, Adler-32 trailer; or raw deflate data) behind the stand-in, so that only
// platform code includes <zlib.h>. The caller points the stream at its input
// and at an output window, then steps it; the results are zlib's own return
// codes, whose numbers the ZlibResult constants repeat. Also zlib's one-shot
// compress2 and uncompress2.
//
// Tests can make deflateInit, deflate, deflateEnd, inflateInit, inflate and
// inflateEnd fail through the fault points of the same names; the armed error
// is the magnitude of the negative zlib code to return (2 is
// Z_STREAM_ERROR, 3 Z_DATA_ERROR, 4 Z_MEM_ERROR, 5 Z_BUF_ERROR). An injected
// end failure still releases the stream.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <memory>

namespace win {

namespace ZlibResult {
inline constexpr int kOk = 0;
inline constexpr int kStreamEnd = 1;
inline constexpr int kNeedDict = 2;
inline constexpr int kErrno = -1;
inline constexpr int kStreamError = -2;
inline constexpr int kDataError = -3;
inline constexpr int kMemError = -4;
inline constexpr int kBufError = -5;
inline constexpr int kVersionError = -6;
} // namespace ZlibResult

class KELVO_API ZlibStream {
public:
    enum class Flush { None, Finish };

    ZlibStream();
    // Releases a stream that was begun and not ended.
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    // deflateInit with the level (-1 is zlib's default; 0 to 9 otherwise).
    int beginDeflate(int level) noexcept;
    // inflateInit: a zlib header is expected.
    int beginInflate() noexcept;
    // inflateInit2 with a 15-bit window and no header or trailer: raw deflate
    // data, as ZIP entries hold it. Fails through the inflateInit fault point.
    int beginRawInflate() noexcept;
    // inflateReset: an inflating stream starts over on new data with the
    // framing it was begun with, keeping its memory. Fails through the
    // inflateInit fault point, and with Z_STREAM_ERROR on a stream not inflating.
    int restartInflate() noexcept;

    // The caller keeps both regions alive while the stream steps over them.
    void setInput(const unsigned char* bytes, std::uint32_t count) noexcept;
    void setOutput(unsigned char* room, std::uint32_t count) noexcept;

    int deflate(Flush flush) noexcept;
    int inflate(Flush flush) noexcept;
    // deflateEnd or inflateEnd, after which the stream may be begun again.
    int end() noexcept;

    std::uint64_t totalIn() const noexcept;
    std::uint64_t totalOut() const noexcept;
    std::uint32_t availableInput() const noexcept;
    std::uint32_t availableOutput() const noexcept;

    // compress2: on entry outputLength is the room at output, on return the
    // bytes written.
    static int compress(unsigned char* output, std::uint64_t& outputLength,
                        const unsigned char* input, std::uint64_t inputLength, int level) noexcept;
    // uncompress2: as compress for the output; on return inputLength is the
    // bytes read, so bytes after the stream's end are left unread.
    static int uncompress(unsigned char* output, std::uint64_t& outputLength,
                          const unsigned char* input, std::uint64_t& inputLength) noexcept;

private:
    enum class Mode { Idle, Deflating, Inflating };
    struct State;
    std::unique_ptr<State> state_;
    Mode mode_ = Mode::Idle;
};

} // namespace win
