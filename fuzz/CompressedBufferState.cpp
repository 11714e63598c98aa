// Feeds arbitrary bytes to the compressed buffers as a stored state, then
// expands what loads. Every failure must be one of the compression classes
// (bad footer, unknown format, zlib failure); what expands must have the size
// the footer promised and store back to the same data. The same bytes, taken
// as a bare zlib stream, must expand alike through the streaming and the
// one-shot expansion.
#include "compression/ZlibCompressedBuffer.h"
#include "errors/ExceptionClasses.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool isCompressionFailure(const CPException& e) {
    const int code = e.getExceptionTypeByNumericCode();
    return code == CPExceptionIncompatibleCompressionFormat::kNumericCode ||
           code == CPExceptionMissingOrBadCompressedBufferFooter::kNumericCode ||
           code == CPExceptionCompression::kNumericCode;
}

bool endsInCurrentZlibFooter(const ByteBuffer& state) {
    const std::size_t n = state.size();
    return n >= 13 && state[n - 13] == 1 && state[n - 4] == 'C' && state[n - 3] == 'O' &&
           state[n - 2] == 'M' && state[n - 1] == '5';
}

void loadAndExpand(const ByteBuffer& state) {
    KlvUniquePtr<ZlibCompressedBuffer> loaded;
    try {
        loaded = ZlibCompressedBuffer::CreateWithBufferState(state);
    } catch (const CPException& e) {
        check(isCompressionFailure(e));
        return;
    }
    check(endsInCurrentZlibFooter(loaded->GetCompressedBufferState()));
    ByteBuffer out;
    try {
        loaded->GetOriginalData(out);
    } catch (const CPException& e) {
        check(isCompressionFailure(e));
        return;
    }
    const win::LONG size = loaded->GetOriginalDataSize();
    check(out.size() == static_cast<std::size_t>(size > 0 ? size : 0));
    const auto again = ZlibCompressedBuffer::CreateWithUncompressedData(out, -1);
    ByteBuffer back;
    again->GetOriginalData(back);
    check(back == out);
}

// The streaming expansion of a bare stream and the one-shot expansion of the
// same stream behind a footer of the streamed size agree.
void expandBothWays(const ByteBuffer& stream) {
    ByteBuffer streamed;
    try {
        ZlibCompressedBuffer::UncompressBuffer(stream, streamed);
    } catch (const CPException& e) {
        check(isCompressionFailure(e));
        return;
    }
    ByteBuffer state = stream;
    state.push_back(1);
    for (std::uint32_t value : {0xFFFFFFFFu, static_cast<std::uint32_t>(streamed.size())}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            state.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    state.insert(state.end(), {'C', 'O', 'M', '5'});
    ByteBuffer oneShot;
    ZlibCompressedBuffer::CreateWithBufferState(state)->GetOriginalData(oneShot);
    check(oneShot == streamed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteBuffer input(data, data + size);
    loadAndExpand(input);
    expandBothWays(input);
    return 0;
}
