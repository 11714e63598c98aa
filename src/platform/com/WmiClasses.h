// The classes of the stand-in's ROOT\CIMV2 namespace and their objects, read
// from the emulated machine when a query runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win::wmi {

// A property's name and its value; nullopt is WMI's null.
using Property = std::pair<std::u16string, std::optional<std::u16string>>;
using ClassObject = std::vector<Property>;

// The class's objects with all their properties, or nullopt for a class the
// namespace does not have (the name ignores case).
std::optional<std::vector<ClassObject>> objectsOfClass(std::u16string_view className);

} // namespace win::wmi
