// Feeds arbitrary bytes to the three readers of resource data: the PE image
// reader, the .res reader and the version-block lookup. The first byte picks
// the reader; the rest is the input, held in a buffer of exactly its size so
// that any read past it is seen. Every entry a reader keeps must lie inside
// the input, and every value a lookup answers must lie inside its block.
#include "platform/resources/PeResourceReader.h"
#include "platform/resources/ResFileReader.h"
#include "platform/resources/VersionBlock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void checkEntriesInside(const win::ResourceCatalogue& catalogue) {
    for (std::size_t i = 0; i < catalogue.count(); ++i) {
        check(catalogue.bytes().holds(catalogue.at(i).offset, catalogue.at(i).size));
    }
}

void queryVersionBlock(const std::vector<win::BYTE>& bytes) {
    const win::ByteView block(bytes.data(), bytes.size());
    static const char16_t* const kQueries[] = {u"\\", u"\\VarFileInfo\\Translation",
                                               u"\\StringFileInfo\\040904B0\\FileDescription",
                                               u"\\StringFileInfo", u"\\\\A\\B\\C\\D\\E"};
    static_cast<void>(win::versionBlockLength(block));
    for (const char16_t* query : kQueries) {
        std::size_t offset = 0;
        win::UINT length = 0;
        if (win::queryVersionValue(block, query, offset, length)) {
            // A text's length counts units; a binary value's counts bytes, so
            // the stricter unit reading must still fit when it is text.
            check(offset <= bytes.size() && length <= bytes.size() - offset);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<win::BYTE> input(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: {
        win::ResourceCatalogue catalogue(std::move(input));
        static_cast<void>(win::readPeResources(catalogue));
        checkEntriesInside(catalogue);
        break;
    }
    case 1: {
        win::ResourceCatalogue catalogue(std::move(input));
        static_cast<void>(win::readResFile(catalogue));
        checkEntriesInside(catalogue);
        break;
    }
    default:
        queryVersionBlock(input);
        break;
    }
    return 0;
}
