/*
 * Looks a variable up in the process environment by its UTF-8 name and hands the value back as
 * UTF-16. The name is checked and converted first, findVariable then scans the entries, and the
 * value is converted and measured before the buffer is touched. The scan returns a view into the
 * environment's own text, so the entry must stay unchanged until the conversion to UTF-16 is done.
 */
#include "platform/kernel/EnvironmentVariables.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/UnicodeText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

extern char** environ;

namespace win {
namespace {

// Folds only A to Z, whatever the locale; the bytes of a multi-byte UTF-8 character pass unchanged
// and so must match exactly.
char asciiLower(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool sameNameIgnoringCase(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

// The value of the entry named name, the exactly spelt one first.
std::optional<std::string_view> findVariable(std::string_view name) {
    std::optional<std::string_view> caseless;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The first equals sign ends the name, so "A=b=c" is the variable A with the value "b=c".
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view entryName = text.substr(0, equals);
        if (entryName == name) {
            return text.substr(equals + 1);
        }
        // Keeps the first caseless match but scans on, since an exact match may follow: for PATH,
        // with Path=1 before PATH=2, the answer is 2.
        if (!caseless && sameNameIgnoringCase(entryName, name)) {
            caseless = text.substr(equals + 1);
        }
    }
    return caseless;
}

DWORD notFound() {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
}

} // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) noexcept {
    if (name == nullptr || *name == 0) {
        return notFound();
    }
    try {
        const std::u16string_view wideName(name);
        if (wideName.find(u'=') != std::u16string_view::npos) {
            return notFound();
        }
        const std::optional<std::string_view> value = findVariable(UnicodeText::toUtf8(wideName));
        if (!value) {
            return notFound();
        }
        const std::u16string wide = UnicodeText::toUtf16(*value);
        const auto length = static_cast<DWORD>(wide.size());
        // The terminating zero needs room too: for "abc" a size of 3 answers 4 and writes nothing,
        // while a size of 4 stores the text and answers 3.
        if (buffer == nullptr || size <= length) {
            return length + 1;
        }
        std::copy(wide.begin(), wide.end(), buffer);
        buffer[length] = u'\0';
        // A stored empty value also returns 0, so the last error is cleared to tell it from a
        // failure.
        SetLastError(ERROR_SUCCESS);
        return length;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

} // namespace win
