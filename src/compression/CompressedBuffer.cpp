/*
 * Keeps one block of data as a compressed stream with a footer behind it. Store runs the virtual
 * CompressData and then appends a footer; GetOriginalData goes back through UncompressData.
 * Loading runs GetFooterInfo, then ConvertCompressedDataToNativeFormat on a copy, and only then
 * replaces the state. Construction, storing and loading all finish with AddFooterInfo, so a
 * current footer ends the state whichever of the three kinds was read.
 */
#include "compression/CompressedBuffer.h"

#include "compression/DeflateExpansion.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <algorithm>
#include <cstring>

const char CompressedBuffer::m_skrchSignatureBytes[5] = "COM5";
const char CompressedBuffer::m_skrchSignatureBytes40[5] = "COM4";
const char CompressedBuffer::m_skrchSignatureBytes37[5] = "COMP";

namespace {

constexpr std::size_t kSignatureSize = 4;

// The casts come before the shifts because a byte promotes to signed int, where 0x80 shifted left
// by 24 would not fit. The bytes 00 00 03 E8 give 768 + 232 = 1000.
std::uint32_t readBigEndian32(const unsigned char* bytes) noexcept {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

void appendBigEndian32(ByteBuffer& state, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        state.push_back(static_cast<unsigned char>(value >> shift));
    }
}

bool endsWithSignature(const unsigned char* lastFour, const char* signature) noexcept {
    return std::memcmp(lastFour, signature, kSignatureSize) == 0;
}

} // namespace

CompressedBuffer::CompressedBuffer(CompressionFormatEnum format, int level)
    : m_level(level), m_format(format) {
    m_state.reserve(GetSizeOfFooterInfo());
    AddFooterInfo(0, m_level, m_format);
}

CompressedBuffer::~CompressedBuffer() = default;

void CompressedBuffer::Dump(DumpArgs) const {}

void CompressedBuffer::Store(const ByteBuffer& data) {
    Store(data.getLpbyte(), data.getDword());
}

void CompressedBuffer::Store(const unsigned char* data, win::DWORD size) {
    if (size > 0) {
        CompressData(data, size, m_state, m_level);
    } else {
        // The compressor is not run for empty input; without the clear, the old stream and footer
        // would stay in front of the new footer.
        m_state.clear();
    }
    // AddFooterInfo appends, so CompressData must leave m_state holding its new stream and nothing
    // after it.
    AddFooterInfo(static_cast<win::LONG>(size), m_level, m_format);
    m_originalSize = static_cast<win::LONG>(size);
}

void CompressedBuffer::GetOriginalData(ByteBuffer& out) const {
    out.clear();
    if (m_originalSize < 1) {
        return;
    }
    // Sized to the original size, unless the footer promises more than the
    // state could ever expand to: the expander then finds the shortfall.
    const std::uint64_t sized =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(m_originalSize),
                                DeflateExpansion::mostExpandedSize(m_state.size()));
    // One byte beyond, so that an expander can look for a longer stream
    // without moving the output.
    out.reserve(static_cast<std::size_t>(sized) + 1);
    // With a 20-byte state the cap is 21 * 1032 = 21672: a footer size of 1000 gives 1000 bytes
    // here, one of 1000000 gives 21672, while the expander still receives the footer's own figure.
    out.resize(static_cast<std::size_t>(sized), 0);
    UncompressData(m_state, m_originalSize, out);
}

void CompressedBuffer::GetCompressedData(ByteBuffer& out) const {
    // The min keeps the unsigned subtraction from wrapping on a state under 13 bytes; a 40-byte
    // state keeps 27.
    const std::size_t kept =
        m_state.size() - std::min<std::size_t>(m_state.size(), GetSizeOfFooterInfo());
    out.assign(m_state.begin(), m_state.begin() + static_cast<std::ptrdiff_t>(kept));
}

void CompressedBuffer::InitializeWithCompressedBufferState(const ByteBuffer& state) {
    LoadState(state, true);
}

bool CompressedBuffer::TryToInitializeWithCompressedBufferState(const ByteBuffer& state) {
    return LoadState(state, false);
}

bool CompressedBuffer::LoadState(const ByteBuffer& state, bool throwOnFailure) {
    CompressionFormatEnum storedFormat = ZlibCompressionFormat;
    unsigned int footerSize = 0;
    if (!GetFooterInfo(state, m_originalSize, m_level, storedFormat, footerSize, throwOnFailure)) {
        return false;
    }
    // Conversion works on a copy, so a failed one leaves m_state as it was. The cut matches the
    // footer that was found: 13, 12 or 8 bytes.
    ByteBuffer working(state.begin(), state.end() - static_cast<std::ptrdiff_t>(footerSize));
    if (!ConvertCompressedDataToNativeFormat(storedFormat, m_level, m_originalSize, working,
                                             throwOnFailure)) {
        return false;
    }
    m_state = std::move(working);
    // Written with m_format, not storedFormat, since the data is now converted; a state read with
    // a COM4 or COMP footer therefore ends in COM5.
    AddFooterInfo(m_originalSize, m_level, m_format);
    return true;
}

void CompressedBuffer::AddFooterInfo(win::LONG originalSize, int level,
                                     CompressionFormatEnum format) {
    // The order must match the offsets GetFooterInfo reads. Zlib data of level 6 and original size
    // 1000 ends in 01, 00 00 00 06, 00 00 03 E8 and the signature.
    m_state.push_back(static_cast<unsigned char>(format));
    appendBigEndian32(m_state, static_cast<std::uint32_t>(level));
    appendBigEndian32(m_state, static_cast<std::uint32_t>(originalSize));
    m_state.insert(m_state.end(), m_skrchSignatureBytes, m_skrchSignatureBytes + kSignatureSize);
}

bool CompressedBuffer::GetFooterInfo(const ByteBuffer& state, win::LONG& originalSize, int& level,
                                     CompressionFormatEnum& format, unsigned int& footerSize,
                                     bool throwOnFailure) const {
    const std::size_t length = state.size();
    // Null when the state is shorter than the smallest footer, 8 bytes; the three tests below then
    // fail without reading memory.
    const unsigned char* signature =
        length >= GetSizeOf37FooterInfo() ? state.data() + length - kSignatureSize : nullptr;
    const bool isCurrent = signature && endsWithSignature(signature, m_skrchSignatureBytes);
    const bool is40 = signature && endsWithSignature(signature, m_skrchSignatureBytes40);
    const bool is37 = signature && endsWithSignature(signature, m_skrchSignatureBytes37);
    if (!isCurrent && !is40 && !is37) {
        if (throwOnFailure) {
            kelvoThrow<CPExceptionMissingOrBadCompressedBufferFooter>(
                KELVO_THROW_SITE_IN("CPExceptionMissingOrBadCompressedBufferFooter",
                                    "CompressedBuffer::GetFooterInfo", KC_COMPRESS),
                "Footer information missing (buffer is %ld bytes versus footer size of %ld, %ld, "
                "or %ld) OR signature bytes were invalid (%s). CompressedBuffer ByteBuffer is "
                "invalid!",
                static_cast<win::LONG>(length), static_cast<win::LONG>(GetSizeOfFooterInfo()),
                static_cast<win::LONG>(GetSizeOf40FooterInfo()),
                static_cast<win::LONG>(GetSizeOf37FooterInfo()), signature ? "yes" : "no");
        }
        return false;
    }
    originalSize = static_cast<win::LONG>(readBigEndian32(signature - 4));
    if ((isCurrent && length >= GetSizeOfFooterInfo()) ||
        (is40 && length >= GetSizeOf40FooterInfo())) {
        // Counted back from the signature, the size lies at -4, the level at -8 and, for COM5
        // alone, the format at -9. The format byte is passed on unchecked, so the conversion has
        // to deal with unknown values.
        level = static_cast<int>(readBigEndian32(signature - 8));
        format =
            isCurrent ? static_cast<CompressionFormatEnum>(signature[-9]) : ZlibCompressionFormat;
        footerSize = isCurrent ? GetSizeOfFooterInfo() : GetSizeOf40FooterInfo();
    } else {
        level = -1;
        format = ZlibCompressionFormat;
        footerSize = GetSizeOf37FooterInfo();
    }
    return true;
}
