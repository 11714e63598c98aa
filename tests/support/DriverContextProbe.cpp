// A program the hosting-context tests copy under the names of the print hosts
// and run: it prints the display name of the context it finds itself in.
#include "printing/DriverLoadedContext.h"

#include <cstdio>

int main() {
    for (const char16_t* name = DriverLoadedContext::GetContextNameForDebugSpew(); *name != 0;
         ++name) {
        std::putchar(static_cast<char>(*name)); // the names are ASCII
    }
    return 0;
}
