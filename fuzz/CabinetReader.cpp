// Feeds arbitrary bytes to the cabinet reader as the Cabinet compressed
// buffer drives it: the bytes are the registered source "//Compressed-Data//"
// and the expansion may only land in "//Uncompressed-Data//". Every failure
// must be one of the compression classes, the pseudo-file table must be empty
// again afterwards, and what expands must compress and expand back to itself.
#include "compression/CabBufferAsFile.h"
#include "compression/CabCompressionContext.h"
#include "compression/CabDecompressionContext.h"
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

void registerBoth(CabAbstractFile& source, CabAbstractFile& destination) {
    CriticalResource::Lock hold(CabPseudoFileTable::Lock());
    CabPseudoFileTable::Register(&source, false);
    CabPseudoFileTable::Register(&destination, false);
}

bool expand(const ByteBuffer& cabinet, ByteBuffer& data) {
    CabBufferAsFile source(CXString(u"//Compressed-Data//"), cabinet.data(), cabinet.getDword(),
                           nullptr);
    CabBufferAsFile destination(CXString(u"//Uncompressed-Data//"), &data, nullptr);
    try {
        CabDecompressionContext context(&source, &destination);
        registerBoth(source, destination);
        context.OpenCabinetContext();
        context.ValidateCabinet();
        context.DecompressCabinetFile();
        context.CloseCabinetContext(true);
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
    CabBufferAsFile source(CXString(u"//Uncompressed-Data//"), data.data(), data.getDword(),
                           nullptr);
    CabBufferAsFile destination(CXString(u"//Compressed-Data//"), &cabinet, nullptr);
    CabCompressionContext context(&source, &destination);
    registerBoth(source, destination);
    context.CreateCabinet();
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
