// The locale copy lives in static storage of its own and is built by the
// library's load-order place (hosting/LibraryLoadOrder.cpp), not by a static
// object, so that its place in the load order is fixed: after the memory
// services, before every static object of the library; it is released in the
// reverse order at unload.
#include "text/CPStringWhitespace.h"

#include <new>

namespace {

alignas(std::locale) unsigned char localeStorage[sizeof(std::locale)];
constinit std::locale* copiedLocale = nullptr;

} // namespace

constinit const std::ctype<char>* CPStringWhitespace::facet_ = nullptr;

void CPStringWhitespace::copyLocaleAtLoad() {
    if (copiedLocale != nullptr) {
        return;
    }
    copiedLocale = new (localeStorage) std::locale();
    facet_ = &std::use_facet<std::ctype<char>>(*copiedLocale);
}

void CPStringWhitespace::releaseLocaleAtUnload() noexcept {
    if (copiedLocale == nullptr) {
        return;
    }
    facet_ = nullptr;
    copiedLocale->~locale();
    copiedLocale = nullptr;
}

bool CPStringWhitespace::classicIsWhitespace(char byte) noexcept {
    const std::ctype_base::mask* table = std::ctype<char>::classic_table();
    return (table[static_cast<unsigned char>(byte)] & std::ctype_base::space) != 0;
}
