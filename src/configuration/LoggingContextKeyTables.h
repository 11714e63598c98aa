// The key tables and value maps of the process-context patterns. A pattern
// table ([[...contexts]]) names its seven sets by the context keys; a
// contextual-options entry ([[logging.contextual-options]]) holds the two
// entry keys. The value maps turn the names written in a pattern into the
// numbers a concrete context holds: names are exact and case-sensitive,
// several names may share a value, and no name maps to 0. Every table is
// built on first use (thread-safe), never changed and kept until unload.
#pragma once

#include "CorvaneExport.h"
#include "configuration/ConfigurationKeyTables.h"

#include <cstdint>
#include <map>
#include <string>

namespace KelvoConfiguration {

// The index of each set of a LoggingContexts record and of its key.
enum LoggingContextKeysEnum : std::uint32_t {
    kContextKeyBuilds = 0,
    kContextKeyProcesses,
    kContextKeyDestinations,
    kContextKeyTypes,
    kContextKeyPlatforms,
    kContextKeyUnitTests,
    kContextKeyWarmupMode,
    kLoggingContextKeyCount // 7
};

// The keys of one contextual-options entry.
enum ContextualOptionsKeysEnum : std::uint32_t {
    kContextualOptionsKeyContexts = 0,
    kContextualOptionsKeyOptions,
    kContextualOptionsKeyCount // 2
};

// The build flavours; the library itself is always Free.
enum class BuildTypesEnum : std::uint32_t { Checked = 1, Free = 2, Syfree = 3, Syplus = 4 };

// The kinds of log destination.
enum class DestinationTypesEnum : std::uint32_t {
    File = 2,
    Stderr = 3,
    Stdout = 4,
    OutputDebugString = 5,
    Null = 6,
    StringStream = 7
};

// The platforms; the library reports Windows, as the original did, so that
// stored patterns keep matching.
enum class PlatformTypesEnum : std::uint32_t { Windows = 1, Mac = 2, Linux = 3 };

enum class UnitTestsEnum : std::uint32_t { On = 1, Off = 2 };
enum class WarmupModeEnum : std::uint32_t { On = 1, Off = 2 };

KELVO_API const VectorStringEnumPair& getLoggingContextKeys();
KELVO_API const VectorStringEnumPair& getContextualOptionsKeys();

KELVO_API const std::map<std::string, BuildTypesEnum>& getBuildTypesMap();
KELVO_API const std::map<std::string, DestinationTypesEnum>& getDestinationTypesMap();
KELVO_API const std::map<std::string, PlatformTypesEnum>& getPlatformTypesMap();
KELVO_API const std::map<std::string, UnitTestsEnum>& getUnitTestsMap();
KELVO_API const std::map<std::string, WarmupModeEnum>& getWarmupModeMap();

// The text of one key, through getStringFromVectorStringEnumPair.
KELVO_API const std::string& getLoggingContextKeyName(LoggingContextKeysEnum key);
KELVO_API const std::string& getContextualOptionsKeyName(ContextualOptionsKeysEnum key);

} // namespace KelvoConfiguration
