/*
 * Finds the resource tree of a PE image and turns its leaves into catalogue entries that point
 * back into the same bytes. readPeResources first has ImageLayout parse the headers, which yields
 * the directory's RVA and size and fills the section list; the DirectoryWalker comes after, since
 * it needs those sections to turn RVAs into file offsets. The walker recurses from type to name to
 * language, carrying the first two down as parameters. A fault at any depth is passed straight
 * back up and ends the walk, while entries added by then stay in the catalogue.
 */
#include "platform/resources/PeResourceReader.h"

#include <cstdint>
#include <vector>

namespace win {
namespace {

constexpr WORD kPe32Magic = 0x10B;
constexpr WORD kPe32PlusMagic = 0x20B;
constexpr DWORD kResourceDirectoryIndex = 2;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kDirectoryEntrySize = 8;
// In a name field this bit means text, in a target field a sub-directory; the low 31 bits are then
// the offset. A target of 0x80000018 is the sub-directory at 0x18 from the root.
constexpr DWORD kHighBit = 0x80000000u;
constexpr std::size_t kMostResources = 65536;
// Directory entries visited in all: bounds the walk of a tree whose
// directories share sub-directories without holding resources.
constexpr std::size_t kMostVisitedEntries = 4 * kMostResources;

struct Section {
    DWORD rva;
    DWORD virtualSize;
    DWORD rawSize;
    DWORD rawOffset;
};

class ImageLayout {
public:
    explicit ImageLayout(const ByteView& file) : file_(file) {}

    // Has to run once before fileOffsetOf, which knows no sections until then; a second run would
    // append them again. Both outputs are zero when the image declares no resource directory.
    ResourceReadResult readHeaders(DWORD& resourceRva, DWORD& resourceSize);

    // The file offset of count bytes at an RVA, when all of them lie in one
    // section's raw data inside the file.
    bool fileOffsetOf(DWORD rva, std::size_t count, std::size_t& offset) const {
        // The first section whose raw bytes cover the range decides. With rva 0x3000, rawSize
        // 0x200 and rawOffset 0x1400, RVA 0x3010 gives into = 0x10 and offset 0x1410, and count
        // may be at most 0x1F0. Even a count of zero needs an RVA inside the raw bytes.
        for (const Section& section : sections_) {
            // Passing over higher sections first keeps the unsigned subtraction below from
            // wrapping.
            if (rva < section.rva) {
                continue;
            }
            const std::size_t into = rva - section.rva;
            if (into >= section.rawSize || count > section.rawSize - into) {
                continue;
            }
            offset = static_cast<std::size_t>(section.rawOffset) + into;
            return file_.holds(offset, count);
        }
        return false;
    }

private:
    ByteView file_;
    std::vector<Section> sections_;
};

ResourceReadResult ImageLayout::readHeaders(DWORD& resourceRva, DWORD& resourceSize) {
    DWORD peOffset = 0;
    DWORD signature = 0;
    if (!file_.dword(0x3C, peOffset) || !file_.dword(peOffset, signature) ||
        signature != 0x00004550u) {
        return ResourceFormatError{0x3C, "no PE header"};
    }
    // A PE offset of 0x80 puts the COFF header at 0x84, its section count at 0x86, the
    // optional-header size at 0x94 and the optional header at 0x98.
    const std::size_t coff = static_cast<std::size_t>(peOffset) + 4;
    WORD sectionCount = 0;
    WORD optionalSize = 0;
    WORD magic = 0;
    if (!file_.word(coff + 2, sectionCount) || !file_.word(coff + 16, optionalSize) ||
        !file_.word(coff + 20, magic)) {
        return ResourceFormatError{coff, "truncated COFF header"};
    }
    const std::size_t optional = coff + 20;
    if (!file_.holds(optional, optionalSize)) {
        return ResourceFormatError{optional, "optional header outside the file"};
    }
    if (magic != kPe32Magic && magic != kPe32PlusMagic) {
        return ResourceFormatError{optional, "unknown optional-header magic"};
    }
    const std::size_t countAt = magic == kPe32Magic ? 92 : 108;
    // Reads through this slice stop at the declared optional-header size, so a directory entry cut
    // off by it counts as absent instead of being read from the section table behind it. Entry 2
    // lies at 92 + 4 + 16 = 112 for PE32 and at 128 for PE32+.
    const ByteView header = file_.slice(optional, optionalSize);
    DWORD directoryCount = 0;
    resourceRva = 0;
    resourceSize = 0;
    if (header.dword(countAt, directoryCount) && directoryCount > kResourceDirectoryIndex) {
        const std::size_t entry = countAt + 4 + kResourceDirectoryIndex * 8;
        if (!header.dword(entry, resourceRva) || !header.dword(entry + 4, resourceSize)) {
            resourceRva = 0;
            resourceSize = 0;
        }
    }
    const std::size_t table = optional + optionalSize;
    if (!file_.holds(table, std::size_t{sectionCount} * kSectionHeaderSize)) {
        return ResourceFormatError{table, "section table outside the file"};
    }
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = table + i * kSectionHeaderSize;
        Section section{};
        file_.dword(at + 8, section.virtualSize);
        file_.dword(at + 12, section.rva);
        file_.dword(at + 16, section.rawSize);
        file_.dword(at + 20, section.rawOffset);
        sections_.push_back(section);
    }
    return std::nullopt;
}

class DirectoryWalker {
public:
    DirectoryWalker(ResourceCatalogue& catalogue, const ImageLayout& layout, DWORD rootRva,
                    DWORD rootSize)
        : catalogue_(catalogue), file_(catalogue.bytes()), layout_(layout), rootRva_(rootRva),
          rootSize_(rootSize) {}

    ResourceReadResult walk() { return walkDirectory(0, 0, ResourceName(), ResourceName()); }

private:
    // The file offset of count bytes at an offset from the directory's root.
    bool locate(DWORD relative, std::size_t count, std::size_t& offset) const {
        if (relative > rootSize_ || count > rootSize_ - relative) {
            return false;
        }
        // Summed in 64 bits because the root RVA plus the offset may exceed 32 bits; such a sum is
        // refused rather than wrapped to a low RVA.
        const std::uint64_t rva = std::uint64_t{rootRva_} + relative;
        return rva <= 0xFFFFFFFFu && layout_.fileOffsetOf(static_cast<DWORD>(rva), count, offset);
    }

    ResourceReadResult readEntryName(DWORD field, ResourceName& name) const {
        if ((field & kHighBit) == 0) {
            name = ResourceName::fromId(static_cast<WORD>(field & 0xFFFF));
            return std::nullopt;
        }
        const DWORD relative = field & ~kHighBit;
        std::size_t at = 0;
        WORD length = 0;
        // The length word has to be read before the text's size is known; the second locate then
        // covers word and text together, so both lie in one section. A length of 5 needs 2 + 10 =
        // 12 bytes.
        if (!locate(relative, 2, at) || !file_.word(at, length) ||
            !locate(relative, 2 + std::size_t{length} * 2, at)) {
            return ResourceFormatError{at, "resource name text outside the directory"};
        }
        std::u16string text(length, u'\0');
        for (std::size_t i = 0; i < length; ++i) {
            WORD unit = 0;
            file_.word(at + 2 + i * 2, unit);
            text[i] = static_cast<char16_t>(unit);
        }
        name = ResourceName::fromText(std::move(text));
        return std::nullopt;
    }

    ResourceReadResult walkDirectory(DWORD relative, int level, const ResourceName& type,
                                     const ResourceName& name);
    ResourceReadResult addData(DWORD relative, const ResourceName& type, const ResourceName& name,
                               WORD language);

    ResourceCatalogue& catalogue_;
    ByteView file_;
    const ImageLayout& layout_;
    DWORD rootRva_;
    DWORD rootSize_;
    std::size_t visited_ = 0;
};

ResourceReadResult DirectoryWalker::walkDirectory(DWORD relative, int level,
                                                  const ResourceName& type,
                                                  const ResourceName& name) {
    std::size_t at = 0;
    WORD namedCount = 0;
    WORD idCount = 0;
    if (!locate(relative, kDirectoryHeaderSize, at) || !file_.word(at + 12, namedCount) ||
        !file_.word(at + 14, idCount)) {
        return ResourceFormatError{at, "resource directory outside the file"};
    }
    const std::size_t count = std::size_t{namedCount} + idCount;
    std::size_t entries = 0;
    // relative is 0 for the root and has its high bit cleared otherwise, so adding the header size
    // cannot wrap the 32-bit offset.
    if (!locate(relative + kDirectoryHeaderSize, count * kDirectoryEntrySize, entries)) {
        return ResourceFormatError{at, "resource directory entries outside the file"};
    }
    // visited_ is raised only after this test, so it never exceeds the limit and the subtraction
    // cannot wrap. A sub-directory reached twice counts twice.
    if (count > kMostVisitedEntries - visited_) {
        return ResourceFormatError{at, "more resource directory entries than a module can hold"};
    }
    visited_ += count;
    for (std::size_t i = 0; i < count; ++i) {
        DWORD nameField = 0;
        DWORD target = 0;
        file_.dword(entries + i * kDirectoryEntrySize, nameField);
        file_.dword(entries + i * kDirectoryEntrySize + 4, target);
        ResourceName entryName;
        if (ResourceReadResult fault = readEntryName(nameField, entryName)) {
            return fault;
        }
        const bool isDirectory = (target & kHighBit) != 0;
        // Levels 0 and 1 must lead to directories and level 2 to data. This also ends the
        // recursion: a directory that points back to itself is refused at level 2 at the latest.
        if (isDirectory != (level < 2)) {
            return ResourceFormatError{entries + i * kDirectoryEntrySize,
                                       "resource directory deeper or shallower than three levels"};
        }
        ResourceReadResult fault;
        if (level == 0) {
            fault = walkDirectory(target & ~kHighBit, 1, entryName, name);
        } else if (level == 1) {
            fault = walkDirectory(target & ~kHighBit, 2, type, entryName);
        } else {
            // A language given as text has no number and is filed as 0, the neutral language.
            const WORD language = entryName.isId() ? entryName.id() : 0;
            fault = addData(target, type, name, language);
        }
        if (fault) {
            return fault;
        }
    }
    return std::nullopt;
}

ResourceReadResult DirectoryWalker::addData(DWORD relative, const ResourceName& type,
                                            const ResourceName& name, WORD language) {
    std::size_t at = 0;
    DWORD dataRva = 0;
    DWORD size = 0;
    if (!locate(relative, 16, at) || !file_.dword(at, dataRva) || !file_.dword(at + 4, size)) {
        return ResourceFormatError{at, "resource data entry outside the file"};
    }
    std::size_t data = 0;
    // Unlike the other offsets of the tree, this is an RVA of the image, so it goes to the layout
    // directly and the bytes may lie outside the directory's declared size.
    if (!layout_.fileOffsetOf(dataRva, size, data)) {
        return ResourceFormatError{at, "resource data outside the file"};
    }
    if (catalogue_.count() >= kMostResources) {
        return ResourceFormatError{at, "more resources than a module can hold"};
    }
    // The result can be ignored: fileOffsetOf has already checked this range against the same
    // bytes that add tests.
    catalogue_.add(ResourceEntry{type, name, language, data, size});
    return std::nullopt;
}

} // namespace

bool looksLikePeImage(const ByteView& bytes) noexcept {
    return bytes.size() >= 2 && bytes.data()[0] == 'M' && bytes.data()[1] == 'Z';
}

ResourceReadResult readPeResources(ResourceCatalogue& catalogue) {
    const ByteView file = catalogue.bytes();
    if (!looksLikePeImage(file)) {
        return ResourceFormatError{0, "no MZ signature"};
    }
    ImageLayout layout(file);
    DWORD resourceRva = 0;
    DWORD resourceSize = 0;
    if (ResourceReadResult fault = layout.readHeaders(resourceRva, resourceSize)) {
        return fault;
    }
    if (resourceRva == 0 || resourceSize == 0) {
        return std::nullopt;
    }
    return DirectoryWalker(catalogue, layout, resourceRva, resourceSize).walk();
}

} // namespace win
