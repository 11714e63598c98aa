// Test support for the ZIP reader: a small ZIP writer written from the format
// itself (local headers, stored or raw-deflated data, the four data
// descriptor forms, a central directory header at the end), files in the
// test's machine folder, and a reader path in the form the library takes.
#pragma once

#include "platform/kernel/ZlibStream.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"
#include "values/Crc32.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace corvane::testing {

enum class Descriptor { None, Plain, Signed };

struct ZipEntrySpec {
    std::string name;
    ByteBuffer data;
    std::uint16_t method = 0;
    Descriptor descriptor = Descriptor::None;
    bool zip64 = false;
    // 0: 45 for ZIP64, else 20.
    std::uint16_t versionNeeded = 0;
    // A ZIP64 entry whose descriptor has 4-byte sizes all the same, as some
    // writers stream it.
    bool narrowDescriptorSizes = false;
};

inline void putLe(ByteBuffer& bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// Raw deflate data: zlib's stream without its 2-byte header and 4-byte trailer.
inline ByteBuffer rawDeflate(const ByteBuffer& data) {
    ByteBuffer out(data.size() + data.size() / 100 + 64);
    std::uint64_t length = out.size();
    win::ZlibStream::compress(out.data(), length, data.data(), data.size(), 6);
    return ByteBuffer(out.begin() + 2, out.begin() + static_cast<std::ptrdiff_t>(length) - 4);
}

// The CRC-32 the format carries (the library's, checked against zlib's by
// the values suite).
inline std::uint32_t crcOf(const ByteBuffer& data) {
    return Crc32::GetCrc(data.data(), static_cast<win::DWORD>(data.size()));
}

class ZipBuilder {
public:
    ZipBuilder& add(const ZipEntrySpec& spec) {
        const ByteBuffer stored = spec.method == 8 ? rawDeflate(spec.data) : spec.data;
        const bool known = spec.descriptor == Descriptor::None;
        const std::uint16_t version =
            spec.versionNeeded != 0 ? spec.versionNeeded : (spec.zip64 ? 45 : 20);
        putLe(bytes_, 0x04034b50, 4);
        putLe(bytes_, version, 2);
        putLe(bytes_, known ? 0 : 8, 2);
        putLe(bytes_, spec.method, 2);
        putLe(bytes_, 0x6000, 2);
        putLe(bytes_, 0x5A21, 2);
        putLe(bytes_, known ? crcOf(spec.data) : 0, 4);
        const bool sizesInExtra = known && spec.zip64;
        // A streamed ZIP64 entry still carries the extra field, with zero sizes.
        const bool zeroExtra = !known && spec.zip64 && !spec.narrowDescriptorSizes;
        putLe(bytes_, sizesInExtra ? 0xFFFFFFFF : (known ? stored.size() : 0), 4);
        putLe(bytes_, sizesInExtra ? 0xFFFFFFFF : (known ? spec.data.size() : 0), 4);
        putLe(bytes_, spec.name.size(), 2);
        putLe(bytes_, sizesInExtra || zeroExtra ? 20 : 0, 2);
        bytes_.insert(bytes_.end(), spec.name.begin(), spec.name.end());
        if (sizesInExtra) {
            putLe(bytes_, 1, 2);
            putLe(bytes_, 16, 2);
            putLe(bytes_, spec.data.size(), 8);
            putLe(bytes_, stored.size(), 8);
        }
        if (zeroExtra) {
            putLe(bytes_, 1, 2);
            putLe(bytes_, 16, 2);
            putLe(bytes_, 0, 8);
            putLe(bytes_, 0, 8);
        }
        bytes_.insert(bytes_.end(), stored.begin(), stored.end());
        if (!known) {
            if (spec.descriptor == Descriptor::Signed) {
                putLe(bytes_, 0x08074b50, 4);
            }
            putLe(bytes_, crcOf(spec.data), 4);
            const int width = spec.zip64 && !spec.narrowDescriptorSizes ? 8 : 4;
            putLe(bytes_, stored.size(), width);
            putLe(bytes_, spec.data.size(), width);
        }
        return *this;
    }
    // One central directory header, enough to end the last entry's scan.
    ZipBuilder& endWithCentralDirectory() {
        putLe(bytes_, 0x02014b50, 4);
        for (int i = 0; i < 42; ++i) {
            bytes_.push_back(0);
        }
        return *this;
    }
    const ByteBuffer& bytes() const { return bytes_; }

private:
    ByteBuffer bytes_;
};

inline void writeFile(const std::filesystem::path& path, const ByteBuffer& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void appendFile(const std::filesystem::path& path, const unsigned char* bytes,
                       std::size_t count) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

inline ByteBuffer readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline CXString readerPath(const std::filesystem::path& path) {
    return CXString(path.string().c_str());
}

inline std::string utf8Of(const CXString& text) {
    const std::vector<char> bytes = text.GetAsUtf8();
    return std::string(bytes.data(),
                       bytes.size() > 0 && bytes.back() == 0 ? bytes.size() - 1 : bytes.size());
}

} // namespace corvane::testing
