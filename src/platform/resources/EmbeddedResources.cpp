#include "platform/resources/EmbeddedResources.h"

#include "platform/resources/ResFileReader.h"

// The compiled resources, placed in the image's read-only data by the
// assembler (the path comes from the build).
__asm__(".section .rodata.corvane_resources,\"a\"\n"
        ".balign 16\n"
        ".hidden corvane_embedded_resources_begin\n"
        ".hidden corvane_embedded_resources_end\n"
        "corvane_embedded_resources_begin:\n"
        ".incbin \"" CORVANE_EMBEDDED_RESOURCES "\"\n"
        "corvane_embedded_resources_end:\n"
        ".previous\n");

extern "C" const unsigned char corvane_embedded_resources_begin[];
extern "C" const unsigned char corvane_embedded_resources_end[];

namespace win {

std::shared_ptr<const ResourceCatalogue> embeddedResources() {
    static const std::shared_ptr<const ResourceCatalogue> catalogue = [] {
        auto read = std::make_shared<ResourceCatalogue>(
            corvane_embedded_resources_begin,
            static_cast<std::size_t>(corvane_embedded_resources_end -
                                     corvane_embedded_resources_begin));
        // The build wrote and the tests read these bytes; should they be damaged
        // all the same, the entries before the fault still serve.
        static_cast<void>(readResFile(*read));
        return std::shared_ptr<const ResourceCatalogue>(std::move(read));
    }();
    return catalogue;
}

} // namespace win
