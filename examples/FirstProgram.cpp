// A first program: a text held as a CPString, a message formatted from it, and
// a library exception caught where a value is read from too few bytes. The
// README builds this file with find_package and with pkg-config.
#include "errors/ExceptionClasses.h"
#include "text/CPString.h"
#include "text/format/InternalKelvoCP.h"
#include "values/ByteBuffer.h"

#include <cstdio>

int main() {
    std::printf("A text, a formatted message and a caught library exception.\n");

    const CPString printer("Bureau 2 \xE2\x80\x93 Caf\xC3\xA9");
    const CPString message = InternalKelvoCP::formatToCPString(
        "The printer \"%s\" has a name of %u characters in %u bytes.", printer,
        printer.lengthInCodePoints().value(), printer.sizeOfUtf8RawBytes().value());
    std::printf("%s\n", message.utf8Bytes());

    // A 32-bit value needs four bytes; these are three.
    const unsigned char bytes[] = {0x01, 0x02, 0x03};
    const unsigned char* cursor = bytes;
    unsigned int remaining = sizeof bytes;
    try {
        ByteBuffer::WalkBufferToGetLong(cursor, remaining);
        std::printf("Three bytes were read as a 32-bit value.\n");
        return 1;
    } catch (const CPException& e) {
        std::printf("Reading a 32-bit value from 3 bytes failed: %s\n", e.getExceptionMessage());
        std::printf("  thrown in %s, line %d\n", e.getExceptionLocationFullFileName(),
                    e.getExceptionLocationLineNumber());
    }
    std::printf("Done: one text formatted, one exception caught.\n");
    return 0;
}
