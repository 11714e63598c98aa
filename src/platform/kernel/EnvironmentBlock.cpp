#include "platform/kernel/EnvironmentBlock.h"

#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/UnicodeText.h"
#include "platform/machine/FaultInjection.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

extern char** environ;

namespace win {
namespace {

std::mutex blocksLock;
std::set<const void*>& liveBlocks() {
    static auto* const blocks = new std::set<const void*>;
    return *blocks;
}

char16_t fold(char16_t c) noexcept {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
}

struct NameOrder {
    bool operator()(const std::u16string& a, const std::u16string& b) const noexcept {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](char16_t x, char16_t y) { return fold(x) < fold(y); });
    }
};

std::u16string computerName() {
    WCHAR buffer[64] = {};
    DWORD size = 64;
    return GetComputerNameW(buffer, &size) != FALSE ? std::u16string(buffer, size) : u"";
}

void addMachineVariables(std::map<std::u16string, std::u16string, NameOrder>& variables) {
    variables[u"ALLUSERSPROFILE"] = u"C:\\ProgramData";
    variables[u"ComputerName"] = computerName();
    variables[u"PATH"] = u"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    variables[u"ProgramData"] = u"C:\\ProgramData";
    variables[u"SystemDrive"] = u"C:";
    variables[u"SystemRoot"] = u"C:\\Windows";
    variables[u"windir"] = u"C:\\Windows";
}

} // namespace

BOOL CreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit) noexcept {
    if (environment == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *environment = nullptr;
    if (machine::failsByInjection(machine::FaultPoint::CreateEnvironmentBlock)) {
        return FALSE;
    }
    if (token != nullptr) {
        // No token handle of the machine names a user whose variables are
        // known here.
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    try {
        std::map<std::u16string, std::u16string, NameOrder> variables;
        addMachineVariables(variables);
        for (char** entry = inherit != FALSE ? environ : nullptr; entry != nullptr && *entry;
             ++entry) {
            const std::u16string text = UnicodeText::toUtf16(*entry);
            const std::size_t equals = text.find(u'=', 1);
            if (equals != std::u16string::npos) {
                variables[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        std::u16string block;
        for (const auto& [name, value] : variables) {
            block += name + u"=" + value;
            block += u'\0';
        }
        block += u'\0';
        auto* bytes = new char16_t[block.size()];
        std::copy(block.begin(), block.end(), bytes);
        const std::lock_guard guard(blocksLock);
        liveBlocks().insert(bytes);
        *environment = bytes;
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL DestroyEnvironmentBlock(LPVOID environment) noexcept {
    {
        const std::lock_guard guard(blocksLock);
        if (liveBlocks().erase(environment) == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    delete[] static_cast<char16_t*>(environment);
    return TRUE;
}

std::vector<std::string> environmentEntriesOf(const void* block, bool unicode) {
    std::vector<std::string> entries;
    if (unicode) {
        for (const auto* entry = static_cast<const char16_t*>(block); *entry != u'\0';) {
            const std::u16string_view text(entry);
            if (!text.starts_with(u'=')) {
                entries.push_back(UnicodeText::toUtf8(text));
            }
            entry += text.size() + 1;
        }
        return entries;
    }
    for (const char* entry = static_cast<const char*>(block); *entry != '\0';) {
        const std::size_t length = std::strlen(entry);
        if (entry[0] != '=') {
            const int units =
                MultiByteToWideChar(CP_ACP, 0, entry, static_cast<int>(length), nullptr, 0);
            std::u16string wide(static_cast<std::size_t>(std::max(units, 0)), u'\0');
            MultiByteToWideChar(CP_ACP, 0, entry, static_cast<int>(length), wide.data(), units);
            entries.push_back(UnicodeText::toUtf8(wide));
        }
        entry += length + 1;
    }
    return entries;
}

} // namespace win
