// The values that travel between the assertion facility and its host: the
// action a failed assertion takes, and the records the host fills and reads
// while it decides on that action.
#pragma once

#include "CorvaneLanguage.h"

#include <cstdint>
#include <string>

namespace KelvoAssertion {

enum AssertionActionEnum : std::int32_t {
    THROW_EXCEPTION = 0,
    IGNORE_AND_CONTINUE = 1,
    BREAK_INTO_DEBUGGER = 2,
};

// The kind of a failed assertion; passed along, never read by the facility.
enum AssertionTypeEnum : std::int32_t {
    ASSERTION_TYPE_ASSERT = 0,
    ASSERTION_TYPE_VERIFY = 1,
    ASSERTION_TYPE_UNREACHABLE = 2,
};

// Which optional arguments a failed-assertion call carries; passed along,
// never read by the facility.
enum AssertionArgumentsProvidedEnum : std::int32_t {
    ASSERTION_ARGUMENTS_NONE = 0,
    ASSERTION_ARGUMENTS_MESSAGE = 1,
    ASSERTION_ARGUMENTS_LAST_ERROR = 2,
    ASSERTION_ARGUMENTS_MESSAGE_AND_LAST_ERROR = 3,
};

struct InitialAssertionProcessingResults {
    std::string title;     // caption the host shows
    std::string text;      // body the host shows
    std::string thirdText; // not read by the host
    AssertionActionEnum action = IGNORE_AND_CONTINUE;
    bool askTheUser = true;
};

struct FinalAssertionProcessingResults {
    std::string title;
    std::string text;
    std::string thirdText;
    AssertionActionEnum action = IGNORE_AND_CONTINUE;
};

struct DefaultsAndOverridesForAssertionAction {
    AssertionActionEnum action = IGNORE_AND_CONTINUE; // taken when the user is not asked
    bool overridePresent = false; // the user is only told, and overrideAction is taken
    AssertionActionEnum overrideAction = IGNORE_AND_CONTINUE;
    bool askTheUser = true; // false: the host answers action without showing anything

    friend bool operator==(const DefaultsAndOverridesForAssertionAction&,
                           const DefaultsAndOverridesForAssertionAction&) = default;
};

} // namespace KelvoAssertion
