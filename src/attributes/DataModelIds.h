// DataModelIds: the data model's numbering of features and values, as the
// attribute getters hand them out: the feature id of an AttributeBytesFeatureId
// and the value id of an AttributeBytesValueId, taken as 32-bit numbers. Two
// value numbers carry a meaning of their own here. The data model itself
// lives in the family's other modules.
#pragma once

#include <cstdint>

namespace DataModelIds {

enum tagValueEnum : std::int32_t {
    // No value id was found (no entry, another value type, not specified, or
    // an option that names no value id).
    VALUE_NOT_FOUND = 5001,
    // The value is given by name (an AttributeBytesNewValueId).
    VALUE_GIVEN_BY_NAME = 11539,
};

enum tagFeatureEnum : std::int32_t {};

// The data model's own enumerations that data sources pass along; their
// values are the data model's, outside this library.
enum DataSourcePriorityEnum : std::int32_t {};
enum DataModelModeEnum : std::int32_t {};
enum ApplyChangesResultEnum : std::int32_t {};
enum BuiltInDataSourceSetEnum : std::int32_t {};

} // namespace DataModelIds
