// Feeds arbitrary bytes to the cabinet reader through the Cabinet compressed
// buffer: the bytes are the registered source "//Compressed-Data//" and the
// expansion may only land in "//Uncompressed-Data//". Every failure must be
// one of the compression classes, the pseudo-file table must be empty again
// afterwards, and what expands must compress and expand back to itself.
#include "compression/CabCompressedBuffer.h"
#include "compression/CabPseudoFileTable.h"
#include "errors/ExceptionClasses.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool expand(const ByteBuffer& cabinet, ByteBuffer& data) {
    try {
        CabCompressedBuffer::UncompressBuffer(cabinet, data);
        return true;
    } catch (const CPException& e) {
        const int code = e.getExceptionTypeByNumericCode();
        check(code == CPExceptionCompression::kNumericCode ||
              code == CPExceptionFileOperationCompression::kNumericCode);
        return false;
    }
}

ByteBuffer compress(const ByteBuffer& data) {
    ByteBuffer cabinet;
    CabCompressedBuffer::CompressBuffer(data, cabinet, -1);
    return cabinet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteBuffer cabinet(bytes, bytes + size);
    ByteBuffer data;
    const bool expanded = expand(cabinet, data);
    check(CabPseudoFileTable::GetEntryCount() == 0 && CabPseudoFileTable::GetUseCount() == 0);
    if (expanded && !data.empty()) {
        ByteBuffer again;
        check(expand(compress(data), again) && again == data);
    }
    return 0;
}
