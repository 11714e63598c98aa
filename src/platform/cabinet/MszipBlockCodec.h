// MSZIP blocks over zlib: each block is "CK" followed by one raw deflate
// stream of at most 32768 bytes of data, and the deflate data of a block may
// refer back into the 32 KiB of data before it (the folder's earlier blocks),
// so both sides carry that history from block to block within a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace win {

class MszipBlockCodec {
public:
    enum class Direction { Compress, Expand };

    explicit MszipBlockCodec(Direction direction);
    ~MszipBlockCodec();
    MszipBlockCodec(const MszipBlockCodec&) = delete;
    MszipBlockCodec& operator=(const MszipBlockCodec&) = delete;

    // False when zlib could not be set up (memory).
    bool ready() const noexcept;
    // Forgets the history: the next block starts a folder.
    void startFolder() noexcept;

    // Appends "CK" and the deflate stream of count (1 to 32768) bytes to out.
    bool compressBlock(const unsigned char* data, std::size_t count,
                       std::vector<unsigned char>& out);
    // Expands one block into exactly expectedSize bytes at out (room for that
    // many); false when the block is no MSZIP block or does not expand to
    // exactly that size.
    bool expandBlock(const unsigned char* block, std::size_t count, unsigned char* out,
                     std::size_t expectedSize);

private:
    void remember(const unsigned char* data, std::size_t count);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    Direction direction_;
    std::vector<unsigned char> history_; // the last 32 KiB of the folder's data
};

} // namespace win
