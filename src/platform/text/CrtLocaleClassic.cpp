#include "platform/text/CrtLocaleClassic.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace win {
namespace {

// Made once and never freed: every thread may be using it at unload.
locale_t classicLocale() noexcept {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for its lifetime. Without a
// locale object (no memory at first use) the thread's locale stays; that can
// only happen before any number was printed.
class ScopedClassicLocale {
public:
    ScopedClassicLocale() noexcept {
        const locale_t classic = classicLocale();
        previous_ = classic != nullptr ? uselocale(classic) : nullptr;
    }
    ~ScopedClassicLocale() {
        if (previous_ != nullptr) {
            uselocale(previous_);
        }
    }
    ScopedClassicLocale(const ScopedClassicLocale&) = delete;
    ScopedClassicLocale& operator=(const ScopedClassicLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int classicVsnprintf(char* destination, std::size_t count, const char* format,
                     std::va_list arguments) noexcept {
    const ScopedClassicLocale classic;
    return std::vsnprintf(destination, count, format, arguments);
}
#pragma GCC diagnostic pop

int classicSnprintf(char* destination, std::size_t count, const char* format, ...) noexcept {
    std::va_list arguments;
    va_start(arguments, format);
    const int result = classicVsnprintf(destination, count, format, arguments);
    va_end(arguments);
    return result;
}

} // namespace win
