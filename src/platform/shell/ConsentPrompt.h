// The consent prompt of the "runas" verb on the headless desktop: a Yes/No
// "User Account Control" box naming the program and its parameters,
// answered as every box is (the scripted user, else its default button,
// Yes) and recorded in "desktop.log" as a "Consent" record.
#pragma once

#include "platform/WinTypes.h"
#include "platform/desktop/WindowTypes.h"

#include <string_view>

namespace win {

class ConsentPrompt {
public:
    // Whether the user consented (answered IDYES); the owner window is
    // recorded only by its presence.
    static bool ask(HWND owner, std::u16string_view program, std::u16string_view parameters);
};

} // namespace win
