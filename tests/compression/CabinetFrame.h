// Test support: one compression and one expansion through the Cabinet
// contexts, set up as the Cabinet compressed buffer sets them up (the source
// and destination buffers registered under their fixed names, not owned).
#pragma once

#include "compression/CabBufferAsFile.h"
#include "compression/CabCompressionContext.h"
#include "compression/CabDecompressionContext.h"
#include "compression/CabPseudoFileTable.h"
#include "values/ByteBuffer.h"

namespace corvane::testing {

inline void registerBoth(CabAbstractFile& source, CabAbstractFile& destination) {
    CriticalResource::Lock hold(CabPseudoFileTable::Lock());
    CabPseudoFileTable::Register(&source, false);
    CabPseudoFileTable::Register(&destination, false);
}

inline ByteBuffer cabinetOf(const ByteBuffer& data) {
    ByteBuffer cabinet;
    CabBufferAsFile source(CXString(u"//Uncompressed-Data//"), data.data(), data.getDword(),
                           nullptr);
    CabBufferAsFile destination(CXString(u"//Compressed-Data//"), &cabinet, nullptr);
    CabCompressionContext context(&source, &destination);
    registerBoth(source, destination);
    context.CreateCabinet();
    return cabinet;
}

inline ByteBuffer expansionOf(const ByteBuffer& cabinet) {
    ByteBuffer data;
    CabBufferAsFile source(CXString(u"//Compressed-Data//"), cabinet.data(), cabinet.getDword(),
                           nullptr);
    CabBufferAsFile destination(CXString(u"//Uncompressed-Data//"), &data, nullptr);
    CabDecompressionContext context(&source, &destination);
    registerBoth(source, destination);
    context.OpenCabinetContext();
    context.ValidateCabinet();
    context.DecompressCabinetFile();
    context.CloseCabinetContext(true);
    return data;
}

} // namespace corvane::testing
