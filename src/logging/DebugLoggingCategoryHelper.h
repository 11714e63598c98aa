// Converts between KC_ category values and their names ("KC_ERR", "KC_TRACE",
// ...), and writes the names of a mask's categories into a log line. Name
// lookups are exact: case, prefix and length must match. Unknown values and
// names are internal errors, raised only inside a unit-test scope; otherwise
// the empty name or KC_NONE is the answer.
#pragma once

#include "CorvaneExport.h"
#include "logging/DebugLoggingCategories.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace KelvoLogging {

class KELVO_API DebugLoggingCategoryHelper {
public:
    DebugLoggingCategoryHelper() = default;
    ~DebugLoggingCategoryHelper() = default;

    // The value's name; the empty name for a value without one (a mask with
    // several bits, say). The reference stays valid until the library unloads.
    static const std::string& getCategoryString(tagDebugLoggingCategoryEnumType value);
    // The name without its "KC_" prefix ("ERR" for KC_ERR).
    static std::string getCategoryStringWithoutPrefix(tagDebugLoggingCategoryEnumType value);
    // The value of exactly this name; KC_NONE for an unknown name.
    static tagDebugLoggingCategoryEnumType getCategoryFromString(const std::string& name);
    // As getCategoryFromString, with "KC_" put in front unless the name starts
    // with it: "TRACE" and "KC_TRACE" both give KC_TRACE.
    static tagDebugLoggingCategoryEnumType
    getCategoryFromStringWithoutPrefix(const std::string& name);
    // Appends "[", " <name>" for every named category of the mask, and " ] "
    // to the zero-terminated text in buffer (size bytes). A piece that does not
    // fit empties the buffer and is dropped; later pieces are still appended.
    static void addCategoryStringsToBuffer(const std::uint64_t& mask, char* buffer,
                                           std::size_t size);

    static constexpr std::size_t kCategoryCount = 61;

private:
    struct CategoryEntry {
        std::string_view name;
        tagDebugLoggingCategoryEnumType value;
    };
    using EnumToStringMap = std::unordered_map<std::uint64_t, std::string>;
    using StringToEnumMap = std::map<std::string, tagDebugLoggingCategoryEnumType, std::less<>>;

    static const std::array<CategoryEntry, kCategoryCount> ms_categoryTable;
    static constexpr std::string_view ms_categoryPrefix = "KC_";
    static constexpr std::size_t ms_categoryPrefixSize = ms_categoryPrefix.size();

    static const EnumToStringMap& enumToStringMap();
    static const StringToEnumMap& stringToEnumMap();
    static void appendPiece(std::string_view piece, char* buffer, std::size_t size) noexcept;

    // Filled from the table on first use, then never changed. A filling that
    // ends with an exception leaves its flag unset, so the next call fills again.
    static std::optional<EnumToStringMap> ms_EnumToStringMap;
    static std::once_flag ms_onceFlagForEnumToStringMap;
    static std::optional<StringToEnumMap> ms_StringToEnumMap;
    static std::once_flag ms_onceFlagForStringToEnumMap;
    // The answer for a value without a name; built on first use, so it never
    // depends on the order of static initialisation.
    static const std::string& emptyName();
};

} // namespace KelvoLogging
