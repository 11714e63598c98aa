// One [[logging.contextual-options]] entry: the context patterns of its
// [[...contexts]] tables and the logging options of its [...options] table,
// applied to every destination whose own context the patterns apply to. The
// options hold only what the entry's table specifies. An entry missing either
// table is a format error (thrown only inside a unit-test scope); outside
// one it is kept as read: without contexts it applies everywhere, without
// options it changes nothing.
#pragma once

#include "CorvaneExport.h"
#include "logging/LoggingContextsSet.h"
#include "logging/LoggingOptions.h"

namespace cpptoml {
class table;
} // namespace cpptoml

struct ProcessContextInfo;

namespace KelvoConfiguration {

class KELVO_API LoggingContextualOptions {
public:
    // The context is kept by reference and must outlive the entry.
    LoggingContextualOptions(const ProcessContextInfo& context, const cpptoml::table& entry);
    LoggingContextualOptions(const LoggingContextualOptions&) = delete;
    LoggingContextualOptions& operator=(const LoggingContextualOptions&) = delete;
    ~LoggingContextualOptions() = default;

    const ProcessContextInfo& processContextInfo;
    LoggingContextsSet contexts;
    LoggingOptions options;
};

} // namespace KelvoConfiguration
