/*
 * Keeps a process-wide table that maps 16-bit atoms to counted texts, guarded by one mutex. Adding
 * and finding first sort out integer atoms, which are computed from the call alone and never enter
 * the table, then search the entries by a case-folded key. Deleting and naming go by number, so
 * they look the entry up directly. Failures set the last error, and exceptions from allocation are
 * turned into error returns where texts are built.
 */
#include "platform/desktop/Atoms.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace win {
namespace {

constexpr ATOM kFirstStringAtom = 0xC000;
constexpr std::size_t kLongestText = 255;

// text keeps the spelling of the first add, which GlobalGetAtomNameW gives back; key is the folded
// form used for comparing. count is at least 1 while the entry is in the table.
struct AtomEntry {
    std::u16string text;
    std::u16string key;
    unsigned count = 0;
};

struct AtomTable {
    std::mutex lock;
    std::map<ATOM, AtomEntry> entries;
};

// The table is allocated once and never destroyed, so calls made while the process shuts down
// still find it.
AtomTable& table() noexcept {
    static AtomTable* const atoms = new AtomTable;
    return *atoms;
}

// Folds only a to z: "Edit" and "EDIT" share the key "EDIT", while accented letters stay distinct
// by case.
std::u16string keyOf(std::u16string_view text) {
    std::u16string key(text);
    for (char16_t& unit : key) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
    }
    return key;
}

// "#123" names the integer atom 123 (1 to 0xBFFF).
std::optional<ATOM> integerAtom(std::u16string_view text) noexcept {
    if (text.size() < 2 || text[0] != u'#') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char16_t unit : text.substr(1)) {
        // Testing value before the multiplication keeps it from overflowing however many digits
        // follow: the largest value let through, 65535, grows to at most 655359.
        if (unit < u'0' || unit > u'9' || value > 0xFFFF) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(unit - u'0');
    }
    // "#49151" is the last integer atom. "#49152" and "#0" give no number, so callers treat them
    // as ordinary texts.
    if (value == 0 || value >= kFirstStringAtom) {
        return std::nullopt;
    }
    return static_cast<ATOM>(value);
}

bool validText(LPCWSTR text) noexcept {
    if (text == nullptr || *text == u'\0' ||
        std::char_traits<char16_t>::length(text) > kLongestText) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

ATOM GlobalAddAtomW(LPCWSTR text) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GlobalAddAtomW)) {
        return 0;
    }
    // An integer passed in place of a pointer has to leave here, because validText would
    // dereference it. Null is let through to be refused there.
    if (IS_INTRESOURCE(text) && text != nullptr) {
        return static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(text));
    }
    if (!validText(text)) {
        return 0;
    }
    if (const std::optional<ATOM> number = integerAtom(text)) {
        return *number;
    }
    try {
        const std::lock_guard guard(table().lock);
        const std::u16string key = keyOf(text);
        for (auto& [atom, entry] : table().entries) {
            if (entry.key == key) {
                ++entry.count;
                return atom;
            }
        }
        // The lowest free number is taken, so a deleted atom's number is used again. The counter
        // is wider than ATOM, which would wrap from 0xFFFF to 0 and never end the loop.
        for (unsigned atom = kFirstStringAtom; atom <= 0xFFFF; ++atom) {
            if (table().entries.count(static_cast<ATOM>(atom)) == 0) {
                // The new entry is built before the map makes room for it, so a failed allocation
                // of its strings leaves no empty entry with count 0.
                table().entries[static_cast<ATOM>(atom)] = AtomEntry{text, key, 1};
                return static_cast<ATOM>(atom);
            }
        }
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

ATOM GlobalFindAtomW(LPCWSTR text) noexcept {
    if (!validText(text)) {
        return 0;
    }
    if (const std::optional<ATOM> number = integerAtom(text)) {
        return *number;
    }
    try {
        const std::lock_guard guard(table().lock);
        const std::u16string key = keyOf(text);
        for (const auto& [atom, entry] : table().entries) {
            if (entry.key == key) {
                return atom;
            }
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

ATOM GlobalDeleteAtom(ATOM atom) noexcept {
    // Integer atoms have no entry and no count, so deleting one succeeds without a lookup.
    if (atom != 0 && atom < kFirstStringAtom) {
        return 0;
    }
    const std::lock_guard guard(table().lock);
    const auto found = table().entries.find(atom);
    if (found == table().entries.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    // A text added twice needs two deletes; the first only lowers the count from 2 to 1.
    if (--found->second.count == 0) {
        table().entries.erase(found);
    }
    return 0;
}

// Returns the number of characters copied, without the terminator. A text that does not fit is cut
// and still terminated: "#123" with bufferMax 3 gives "#1" and returns 2.
UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int bufferMax) noexcept {
    if (buffer == nullptr || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        std::u16string text;
        if (atom != 0 && atom < kFirstStringAtom) {
            const std::string digits = std::to_string(atom);
            text = u"#" + std::u16string(digits.begin(), digits.end());
        } else {
            const std::lock_guard guard(table().lock);
            const auto found = table().entries.find(atom);
            if (found == table().entries.end()) {
                SetLastError(ERROR_INVALID_HANDLE);
                return 0;
            }
            // The text is copied under the lock, so the caller's buffer is filled after the lock
            // is released.
            text = found->second.text;
        }
        const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
        std::copy_n(text.begin(), copied, buffer);
        buffer[copied] = u'\0';
        return static_cast<UINT>(copied);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

} // namespace win
