// The name or the type of one resource: a 16-bit number or a text. Text names
// compare without regard to case (ASCII letters), as Windows compares them.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>

namespace win {

class KELVO_API ResourceName {
public:
    ResourceName() noexcept = default;
    static ResourceName fromId(WORD id) noexcept;
    static ResourceName fromText(std::u16string text);
    // From a name argument of the resource functions: an integer resource
    // (MAKEINTRESOURCEW), a text "#123" (the number 123) or any other text.
    // False for a null argument or an empty text.
    static bool fromArgument(LPCWSTR argument, ResourceName& name);

    bool isId() const noexcept { return isId_; }
    WORD id() const noexcept { return id_; }
    const std::u16string& text() const noexcept { return text_; }

    bool operator==(const ResourceName& other) const noexcept;

private:
    bool isId_ = true;
    WORD id_ = 0;
    std::u16string text_;
};

} // namespace win
