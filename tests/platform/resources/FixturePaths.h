// The resource fixtures the build makes from the scripts in fixtures/, as
// Linux paths and as the library's Windows paths (Z:\...).
#pragma once

#include <string>

namespace corvane::testing {

inline std::u16string asciiWide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// "/a/b" as "Z:\a\b".
inline std::u16string windowsFormOf(const std::string& linuxPath) {
    std::u16string path = u"Z:";
    for (char c : linuxPath) {
        path += c == '/' ? u'\\' : static_cast<char16_t>(c);
    }
    return path;
}

inline const std::string kTextModule = CORVANE_TEXT_MODULE;
inline const std::string kTextModuleRes = CORVANE_TEXT_MODULE_RES;
inline const std::string kVersionedDll = CORVANE_VERSIONED_DLL;
inline const std::string kUnversionedDll = CORVANE_UNVERSIONED_DLL;
inline const std::string kFixtureFolder = CORVANE_FIXTURE_FOLDER;
inline const std::string kLibraryRes = CORVANE_LIBRARY_RES;

} // namespace corvane::testing
