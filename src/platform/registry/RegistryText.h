// Names of the registry store in the forms SQLite keeps: UTF-8 made by a direct
// routine (never through a code page, whose ANSI page is itself read from the
// registry), and the folded form by which names are compared, so that names
// ignore case and keep the case they were made with.
//
// The UTF-8 form is lossless: an unpaired surrogate is kept as its own
// three-byte sequence and comes back as the same unit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win::registry {

std::string toStoredText(std::u16string_view text);
std::u16string fromStoredText(std::string_view text);
// The UTF-8 form of the name in upper case (ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic letters), whatever the host's locale.
std::string foldedName(std::u16string_view name);

// The components of a sub-key path ("Software\\Kelvo"): false for an empty
// component before the last (a leading or doubled backslash) or a component
// longer than 255 characters. One trailing backslash is allowed.
bool splitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& components);

} // namespace win::registry
