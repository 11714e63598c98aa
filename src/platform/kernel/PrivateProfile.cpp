/*
 * Answers profile queries by reading and parsing the whole file anew on each call; nothing is
 * cached between calls. The bytes are decoded to UTF-16 according to their opening mark, split
 * into sections and entries in file order, and then searched or listed. Results leave through
 * copyText, copyList or copyDefault, which cut them to the caller's buffer and set ERROR_MORE_DATA
 * when they do. These helpers rely on the public function having refused a null buffer and a size
 * of 0.
 */
#include "platform/kernel/PrivateProfile.h"

#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {
namespace {

struct ProfileEntry {
    std::u16string key;
    std::u16string value;
};

struct ProfileSection {
    std::u16string name;
    std::vector<ProfileEntry> entries;
};

bool isBlank(char16_t unit) noexcept {
    return unit == u' ' || unit == u'\t';
}

std::u16string_view trimmed(std::u16string_view text) noexcept {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Needs at least two units, so a lone quote stays as it is. Just one pair is removed, and since
// the caller trims first, blanks inside the quotes survive: " a " in quotes keeps both.
std::u16string_view unquoted(std::u16string_view value) noexcept {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\'')) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::u16string fromCodePage(UINT codePage, const std::string& bytes, std::size_t skip) {
    const auto* start = bytes.data() + skip;
    const int count = static_cast<int>(bytes.size() - skip);
    // MultiByteToWideChar treats a length of 0 as an error, so an empty file, or one holding just
    // its mark, is answered here.
    if (count == 0) {
        return {};
    }
    // The first call, without an output buffer, measures the units needed; the second fills the
    // text. A failed measurement leaves the text empty.
    const int units = MultiByteToWideChar(codePage, 0, start, count, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(std::max(units, 0)), u'\0');
    if (units > 0) {
        MultiByteToWideChar(codePage, 0, start, count, text.data(), units);
    }
    return text;
}

std::u16string fromUtf16(const std::string& bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Starts after the two-byte mark, and an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(
            static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    return text;
}

std::u16string decoded(const std::string& bytes) {
    auto startsWith = [&bytes](std::string_view mark) {
        return bytes.size() >= mark.size() &&
               std::string_view(bytes).substr(0, mark.size()) == mark;
    };
    if (startsWith("\xFF\xFE")) {
        return fromUtf16(bytes, false);
    }
    if (startsWith("\xFE\xFF")) {
        return fromUtf16(bytes, true);
    }
    if (startsWith("\xEF\xBB\xBF")) {
        return fromCodePage(CP_UTF8, bytes, 3);
    }
    return fromCodePage(CP_ACP, bytes, 0);
}

std::vector<ProfileSection> parsed(std::u16string_view text) {
    std::vector<ProfileSection> sections;
    while (!text.empty()) {
        // Either \r or \n ends a line, so \r\n yields an extra empty line, which is skipped below.
        // Without a line end the rest of the text is the last line.
        const std::size_t end = std::min(text.find_first_of(u"\r\n"), text.size());
        const std::u16string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == u';') {
            continue;
        }
        if (line.front() == u'[') {
            // A header without its bracket runs to the end of the line: "[abc" names the section
            // abc. Text after the bracket is ignored.
            const std::size_t close = std::min(line.find(u']'), line.size());
            sections.push_back({std::u16string(trimmed(line.substr(1, close - 1))), {}});
            continue;
        }
        if (sections.empty()) {
            continue; // entries before any section belong to none
        }
        // The first equals sign splits the line, so "a=b=c" gives key a and value b=c.
        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos) {
            // A line without an equals sign is kept as a key with an empty value, so it shows up
            // in key listings and is found by name.
            sections.back().entries.push_back({std::u16string(line), {}});
        } else {
            sections.back().entries.push_back(
                {std::u16string(trimmed(line.substr(0, equals))),
                 std::u16string(unquoted(trimmed(line.substr(equals + 1))))});
        }
    }
    return sections;
}

// The whole file, or nothing with the error of its open or read.
std::optional<std::string> fileBytes(const std::u16string& path, DWORD& error) {
    // Sharing for reading and writing lets the file be opened while another handle has it open for
    // writing.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read != 0) {
        bytes.append(chunk, read);
    }
    // Taken before CloseHandle, which may change the last error.
    error = GetLastError();
    const bool complete = read == 0;
    CloseHandle(file);
    if (!complete) {
        return std::nullopt;
    }
    error = 0;
    return bytes;
}

std::u16string profilePath(LPCWSTR fileName) {
    const std::u16string name = fileName != nullptr ? fileName : u"win.ini";
    // A bare name such as app.ini becomes C:\Windows\app.ini. A name with a slash of either kind,
    // or with a colon as its second unit, is used as given.
    if (name.find_first_of(u"\\/") == std::u16string::npos &&
        (name.size() < 2 || name[1] != u':')) {
        return u"C:\\Windows\\" + name;
    }
    return name;
}

// A single text: cut to size - 1 units and a zero.
DWORD copyText(std::u16string_view text, LPWSTR buffer, DWORD size) {
    // size must be at least 1, or size - 1 would wrap.
    const std::size_t units = std::min<std::size_t>(text.size(), size - 1);
    std::copy_n(text.data(), units, buffer);
    buffer[units] = u'\0';
    if (units < text.size()) {
        SetLastError(ERROR_MORE_DATA);
    }
    return static_cast<DWORD>(units);
}

// Names each ended by a zero, then one more: cut to size - 2 units and two zeros.
DWORD copyList(const std::vector<std::u16string>& names, LPWSTR buffer, DWORD size) {
    std::u16string list;
    for (const std::u16string& name : names) {
        list += name;
        list += u'\0';
    }
    // The names a and bc make a list of 5 units, which needs a size of 6 for the closing zero and
    // answers 5. With a size of 4, two units and two zeros are written and 2 is answered.
    if (list.size() + 1 <= size) {
        std::copy(list.begin(), list.end(), buffer);
        buffer[list.size()] = u'\0';
        return static_cast<DWORD>(list.size());
    }
    SetLastError(ERROR_MORE_DATA);
    // A size of 1 has no room for two zeros, and size - 2 would wrap.
    if (size < 2) {
        buffer[0] = u'\0';
        return 0;
    }
    std::copy_n(list.data(), size - 2, buffer);
    buffer[size - 2] = u'\0';
    buffer[size - 1] = u'\0';
    return size - 2;
}

DWORD copyDefault(LPCWSTR defaultText, LPWSTR buffer, DWORD size, DWORD error) {
    std::u16string_view text = defaultText != nullptr ? defaultText : u"";
    while (!text.empty() && text.back() == u' ') {
        text.remove_suffix(1);
    }
    const DWORD copied = copyText(text, buffer, size);
    // The given error is set just when the whole default fitted; otherwise ERROR_MORE_DATA from
    // copyText stands.
    if (copied == text.size()) {
        SetLastError(error);
    }
    return copied;
}

const ProfileSection* findSection(const std::vector<ProfileSection>& sections,
                                  std::u16string_view name) {
    const auto found = std::find_if(sections.begin(), sections.end(), [&](const auto& section) {
        return WindowsPath::equalIgnoringCase(section.name, name);
    });
    return found == sections.end() ? nullptr : &*found;
}

DWORD answer(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer, DWORD size,
             LPCWSTR fileName) {
    DWORD error = 0;
    const std::optional<std::string> bytes = fileBytes(profilePath(fileName), error);
    if (!bytes) {
        return copyDefault(defaultText, buffer, size, error);
    }
    const std::vector<ProfileSection> sections = parsed(decoded(*bytes));
    // Clears the error left by reading the file, so a result that fits ends with 0; the copy
    // helpers overwrite it where needed.
    SetLastError(0);
    if (section == nullptr) {
        std::vector<std::u16string> names;
        // Section names are listed as they occur, so a name appearing twice is listed twice,
        // although a lookup reaches just the first.
        for (const ProfileSection& each : sections) {
            names.push_back(each.name);
        }
        return copyList(names, buffer, size);
    }
    // The caller's name is trimmed like the names in the file, so " abc " finds [abc].
    const ProfileSection* found = findSection(sections, trimmed(section));
    if (found == nullptr) {
        return copyDefault(defaultText, buffer, size, ERROR_FILE_NOT_FOUND);
    }
    if (key == nullptr) {
        std::vector<std::u16string> names;
        for (const ProfileEntry& entry : found->entries) {
            names.push_back(entry.key);
        }
        return copyList(names, buffer, size);
    }
    const std::u16string_view wanted = trimmed(key);
    for (const ProfileEntry& entry : found->entries) {
        if (WindowsPath::equalIgnoringCase(entry.key, wanted)) {
            return copyText(entry.value, buffer, size);
        }
    }
    return copyDefault(defaultText, buffer, size, ERROR_FILE_NOT_FOUND);
}

} // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) noexcept {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // An injected failure answers as an unreadable file would: the default text with that error.
    // It is taken after the buffer check, so a call with no buffer does not use it up.
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::GetPrivateProfileStringW);
        injected != 0) {
        return copyDefault(defaultText, buffer, size, injected);
    }
    // Reading and parsing allocate, and an exception leaving this noexcept function would end the
    // process. The buffer has room for at least the zero written in the handler.
    try {
        return answer(section, key, defaultText, buffer, size, fileName);
    } catch (...) {
        buffer[0] = u'\0';
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

} // namespace win
