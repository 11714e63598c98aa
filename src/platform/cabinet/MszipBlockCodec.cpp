/*
 * Turns blocks of up to 32 KiB into "CK" plus raw deflate data and back, using one zlib stream
 * that is reset for each block. What links the blocks of a folder is history_, the last 32 KiB of
 * plain data, which is given to zlib as a dictionary before each block and extended after each
 * success. Call startFolder between folders and pass the blocks in order, or the back references
 * will not resolve.
 */
#include "platform/cabinet/MszipBlockCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace win {

namespace {

constexpr std::size_t kHistorySize = 32768;
// A negative value asks zlib for raw deflate without its header and trailer; 15 bits give a window
// of 32768 bytes, the same as the history.
constexpr int kRawWindowBits = -15;

} // namespace

struct MszipBlockCodec::Stream {
    z_stream z{};
    bool initialised = false;
};

// A failed zlib setup does not throw: it is recorded, and the block methods then return false.
MszipBlockCodec::MszipBlockCodec(Direction direction)
    : stream_(std::make_unique<Stream>()), direction_(direction) {
    const int result = direction == Direction::Compress
                           ? deflateInit2(&stream_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                                          kRawWindowBits, 8, Z_DEFAULT_STRATEGY)
                           : inflateInit2(&stream_->z, kRawWindowBits);
    stream_->initialised = result == Z_OK;
    // remember appends up to 32768 bytes to a history of up to 32768 before trimming, so this room
    // spares a reallocation.
    history_.reserve(kHistorySize * 2);
}

MszipBlockCodec::~MszipBlockCodec() {
    if (stream_->initialised) {
        if (direction_ == Direction::Compress) {
            deflateEnd(&stream_->z);
        } else {
            inflateEnd(&stream_->z);
        }
    }
}

bool MszipBlockCodec::ready() const noexcept {
    return stream_->initialised;
}

void MszipBlockCodec::startFolder() noexcept {
    history_.clear();
}

// Keeps the newest 32768 bytes: a full history given 1000 more loses its oldest 1000.
void MszipBlockCodec::remember(const unsigned char* data, std::size_t count) {
    history_.insert(history_.end(), data, data + count);
    if (history_.size() > kHistorySize) {
        history_.erase(history_.begin(),
                       history_.end() - static_cast<std::ptrdiff_t>(kHistorySize));
    }
}

// Appends the block to out. When deflate cannot finish, out is cut back to its former length and
// the history stays unchanged.
bool MszipBlockCodec::compressBlock(const unsigned char* data, std::size_t count,
                                    std::vector<unsigned char>& out) {
    if (!stream_->initialised || count == 0 || count > kHistorySize) {
        return false;
    }
    z_stream& z = stream_->z;
    if (deflateReset(&z) != Z_OK) {
        return false;
    }
    // The reset drops the dictionary, so it is set again for each block, before any input is
    // taken.
    if (!history_.empty() &&
        deflateSetDictionary(&z, history_.data(), static_cast<uInt>(history_.size())) != Z_OK) {
        return false;
    }
    const std::size_t start = out.size();
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(count));
    out.resize(start + 2 + bound);
    out[start] = 'C';
    out[start + 1] = 'K';
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(count);
    z.next_out = out.data() + start + 2;
    z.avail_out = static_cast<uInt>(bound);
    const int result = deflate(&z, Z_FINISH);
    if (result != Z_STREAM_END) {
        out.resize(start);
        return false;
    }
    // Unused room is cut off: with a bound of 1000 and 400 left over, 602 bytes stay, "CK"
    // included.
    out.resize(start + 2 + (bound - z.avail_out));
    remember(data, count);
    return true;
}

// Succeeds when the block expands to exactly expectedSize bytes, for which out must have room.
bool MszipBlockCodec::expandBlock(const unsigned char* block, std::size_t count, unsigned char* out,
                                  std::size_t expectedSize) {
    if (!stream_->initialised || count < 2 || block[0] != 'C' || block[1] != 'K' ||
        expectedSize > kHistorySize) {
        return false;
    }
    z_stream& z = stream_->z;
    if (inflateReset(&z) != Z_OK) {
        return false;
    }
    if (!history_.empty() &&
        inflateSetDictionary(&z, history_.data(), static_cast<uInt>(history_.size())) != Z_OK) {
        return false;
    }
    // One byte of room more than expected tells a block that expands to more.
    unsigned char spare = 0;
    z.next_in = const_cast<Bytef*>(block + 2);
    z.avail_in = static_cast<uInt>(count - 2);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(expectedSize);
    // For an empty block there may be no output buffer to pass, so the call is left out and the
    // probe below does the expanding.
    int result = expectedSize == 0 ? Z_BUF_ERROR : inflate(&z, Z_SYNC_FLUSH);
    // zlib can stop at a full buffer before it has seen the end of the data, so a second call with
    // the spare byte is needed to tell whether more follows.
    if (result == Z_OK || result == Z_BUF_ERROR) {
        if (z.avail_out != 0) {
            return false; // the block ended short of its size
        }
        z.next_out = &spare;
        z.avail_out = 1;
        result = inflate(&z, Z_SYNC_FLUSH);
        if (z.avail_out == 0) {
            return false; // more data than the block's size
        }
    }
    if (result != Z_STREAM_END && result != Z_OK && result != Z_BUF_ERROR) {
        return false;
    }
    // Catches a stream that ended properly but too early, which skips the checks above.
    if (z.total_out != expectedSize) {
        return false;
    }
    // The next block refers back into these expanded bytes, so they are kept only once the size
    // has proved right.
    remember(out, expectedSize);
    return true;
}

} // namespace win
