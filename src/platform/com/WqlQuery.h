// The WQL the stand-in's WMI service understands: "SELECT * FROM <class>" and
// "SELECT <property>, <property> ... FROM <class>", keywords ignoring case,
// blanks of any length between the parts. Anything else is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::wmi {

struct WqlQuery {
    std::u16string className;
    std::vector<std::u16string> properties; // empty for "*"
};

// nullopt for text outside the forms above.
std::optional<WqlQuery> parseWql(std::u16string_view text);

// ASCII case-insensitive equality, as WMI compares names.
bool sameName(std::u16string_view left, std::u16string_view right) noexcept;

} // namespace win::wmi
