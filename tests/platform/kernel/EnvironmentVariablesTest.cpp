// GetEnvironmentVariableW over the process environment: its buffer protocol,
// Windows' case-blind names and the UTF-8 to UTF-16 reading of values.
#include "platform/kernel/EnvironmentVariables.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace win;

// Sets a variable for the test's lifetime and removes it afterwards.
class ScopedVariable {
public:
    // The last argument makes setenv replace a value that is already there.
    ScopedVariable(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    ~ScopedVariable() { ::unsetenv(name_.c_str()); }
    // Not copyable, as the destructor of a copy would unset the variable while the first object
    // still stands for it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // An own copy, so the destructor does not depend on the caller's text living as long.
    std::string name_;
};

// The value, or "<error N>" with the last error.
std::u16string valueOf(const char16_t* name) {
    WCHAR buffer[64];
    // A length of 0 means either an empty value or a failure, and only the last error tells them
    // apart. The mark put here forces the call to set ERROR_SUCCESS itself for an empty value;
    // left untouched, it would show as "<error 57005>".
    SetLastError(0xDEAD);
    const DWORD length = GetEnvironmentVariableW(name, buffer, 64);
    if (length == 0 && GetLastError() != ERROR_SUCCESS) {
        const std::string code = std::to_string(GetLastError());
        return u"<error " + std::u16string(code.begin(), code.end()) + u">";
    }
    return std::u16string(buffer, length);
}

TEST(EnvironmentVariables, ReadsValuesAsUtf8WithWindowsNames) {
    const ScopedVariable plain("CORVANE_ENV_PLAIN", "value");
    const ScopedVariable mixed("Corvane_Env_Mixed", "mixed");
    // The literal is split because a hex escape takes all hex digits that follow, and the "e"
    // would be read as part of \x9F. The "b" of the broken value below is split off for the same
    // reason.
    const ScopedVariable wide("CORVANE_ENV_WIDE", "Gr\xC3\xBC\xC3\x9F"
                                                  "e \xF0\x9F\x96\xA8");
    const ScopedVariable broken("CORVANE_ENV_BROKEN", "a\xFF"
                                                      "b");
    const ScopedVariable empty("CORVANE_ENV_EMPTY", "");
    const std::u16string notFound = u"<error 203>";
    struct Case {
        const char16_t* name;
        std::u16string expected;
    };
    // The four-byte character comes back as a surrogate pair, and a byte that is not UTF-8 becomes
    // one U+FFFD without failing the read. An empty name, a name holding "=" and a null name are
    // all reported like a missing variable.
    const std::vector<Case> cases = {
        {u"CORVANE_ENV_PLAIN", u"value"},
        {u"corvane_env_plain", u"value"},
        {u"CORVANE_ENV_MIXED", u"mixed"},
        {u"CORVANE_ENV_WIDE", u"Gr\u00FC\u00DFe \U0001F5A8"},
        {u"CORVANE_ENV_BROKEN", u"a\uFFFDb"},
        {u"CORVANE_ENV_EMPTY", u""},
        {u"CORVANE_ENV_MISSING", notFound},
        {u"", notFound},
        {u"CORVANE_ENV_PLAIN=value", notFound},
        {nullptr, notFound},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(valueOf(entry.name), entry.expected)
            << (entry.name != nullptr ? std::string(entry.name, entry.name + 20) : "null");
    }
}

// Both spellings exist at once here, so a lookup that stopped at the first match in any case would
// give the same value for both names.
TEST(EnvironmentVariables, TheExactSpellingWinsOverAnotherCase) {
    const ScopedVariable upper("CORVANE_ENV_TWICE", "upper");
    const ScopedVariable lower("corvane_env_twice", "lower");
    EXPECT_EQ(valueOf(u"corvane_env_twice"), u"lower");
    EXPECT_EQ(valueOf(u"CORVANE_ENV_TWICE"), u"upper");
}

// "12345" needs 6 units with its terminator. Sizes 0 and 5 are too small and answer 6, while size
// 6 is enough and answers 5, the length without the terminator. A caller therefore knows the copy
// succeeded when the answer is less than the size it passed.
TEST(EnvironmentVariables, ASmallBufferGetsTheSizeNeededAndIsLeftAlone) {
    const ScopedVariable variable("CORVANE_ENV_SIZE", "12345");
    WCHAR buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GetEnvironmentVariableW(u"CORVANE_ENV_SIZE", nullptr, 0), 6u);
    EXPECT_EQ(GetEnvironmentVariableW(u"CORVANE_ENV_SIZE", buffer, 5), 6u);
    EXPECT_EQ(std::u16string(buffer, 8), u"xxxxxxxx");
    EXPECT_EQ(GetEnvironmentVariableW(u"CORVANE_ENV_SIZE", buffer, 6), 5u);
    // Six units are compared so that the terminator is checked too; the explicit count keeps the
    // expected string from ending at its null.
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"12345\0", 6));
}

} // namespace
