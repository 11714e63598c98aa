/*
 * Walks a .res file entry by entry and adds those of non-zero type to the catalogue that holds the
 * bytes. Type, name and language are read within the entry's own header, then the data range is
 * checked against the file. The first fault ends the walk.
 */
#include "platform/resources/ResFileReader.h"

#include "platform/resources/ResourceNameField.h"

namespace win {
namespace {

constexpr std::size_t kFixedHeaderTail = 16;

bool isSkippedEntry(const ResourceName& type) {
    return type.isId() && type.id() == 0;
}

} // namespace

ResourceReadResult readResFile(ResourceCatalogue& catalogue) {
    const ByteView file = catalogue.bytes();
    std::size_t offset = 0;
    while (offset < file.size()) {
        DWORD dataSize = 0;
        DWORD headerSize = 0;
        if (!file.dword(offset, dataSize) || !file.dword(offset + 4, headerSize)) {
            return ResourceFormatError{offset, "truncated entry header"};
        }
        const ByteView header = file.slice(offset, headerSize);
        // The smallest header is 8 bytes of sizes, two 4-byte numeric names and the 16-byte tail,
        // 32 in all. A size reaching past the file gives an empty slice and fails here too.
        if (header.size() < 8 + 8 + kFixedHeaderTail) {
            return ResourceFormatError{offset, "header size outside the file or too small"};
        }
        ResourceName type;
        ResourceName name;
        std::size_t at = 0;
        if (!readResourceNameField(header, 8, type, at) ||
            !readResourceNameField(header, at, name, at)) {
            return ResourceFormatError{offset, "type or name outside the header"};
        }
        WORD language = 0;
        if (!alignToDword(at, at) || !header.holds(at, kFixedHeaderTail) ||
            !header.word(at + 6, language)) {
            return ResourceFormatError{offset, "fixed header fields outside the header"};
        }
        const std::size_t dataOffset = offset + headerSize;
        if (!file.holds(dataOffset, dataSize)) {
            return ResourceFormatError{offset, "data outside the file"};
        }
        if (!isSkippedEntry(type) &&
            !catalogue.add(ResourceEntry{type, name, language, dataOffset, dataSize})) {
            return ResourceFormatError{offset, "data outside the file"};
        }
        // With a 32-byte header at offset 0 and 5 data bytes, the data ends at 37 and the next
        // entry starts at 40. Padding missing after the last entry is no fault, as the loop simply
        // ends.
        if (!alignToDword(dataOffset + dataSize, offset)) {
            return ResourceFormatError{offset, "entry end overflows"};
        }
    }
    return std::nullopt;
}

} // namespace win
