/*
 * Builds the logging configuration from the logging table of a TOML root and answers whether a
 * message may be logged. Applying a table runs in a fixed order: switches, global options,
 * contextual options, destinations, and last the layering of all options onto each destination.
 * Further tables can be applied in turn and build on what is already there. destinations_ owns the
 * destinations; enabledDestinations_, supersetOptions_ and the cached level are derived from them
 * and must be refreshed after a change, because the message tests rely on them.
 */
#include "logging/LoggingConfiguration.h"

#include "configuration/DocumentKeyTables.h"
#include "configuration/LoggingContextKeyTables.h"
#include "configuration/LoggingKeyNameTable.h"
#include "configuration/ProcessContextInfo.h"
#include "configuration/TomlValueHelpers.h"
#include "errors/DebugUtilities.h"
#include "text/memory/LifetimeSignature.h"

#include "platform/toml/CppToml.h"

#include <algorithm>
#include <utility>

namespace KelvoConfiguration {

namespace {

constexpr const char* kErrorTitle = "Error Parsing Logging Configuration TOML Data";
constexpr const char* kWarningTitle = "Warning Parsing Logging Configuration TOML Data";
// A message carrying this category passes a destination that allows it, even when its other
// categories are not all allowed.
constexpr std::uint64_t kErrorCategoryBit = 1; // KC_ERR

// An absent value counts as false, so a switch left out of the table is off.
bool isSetAndTrue(const XOptional<bool>& value) {
    return value.isPresent() && value.getValue();
}

XOptional<bool> readBool(const cpptoml::table& table, const std::string& key) {
    XOptional<bool> value;
    tryGetTomlOption(table, key, value);
    return value;
}

// Error messages show a destination type by its number.
std::string decimal(DestinationTypesEnum type) {
    return std::to_string(static_cast<std::uint32_t>(type));
}

} // namespace

ILoggingConfigurationHost::~ILoggingConfigurationHost() = default;

// Host and context are kept as pointers and must outlive the configuration. It starts without
// destinations, so there is nothing to log to until a table is applied.
LoggingConfiguration::LoggingConfiguration(ILoggingConfigurationHost& host,
                                           const ProcessContextInfo& context)
    : host_(&host), processContextInfo_(&context),
      currentContexts_(LoggingContexts::getCurrentContexts()), globalOptions_(context),
      supersetOptions_(context) {}

// The delegated constructor completes the object first, so the table is applied to fully built
// members. Should that throw, the destructor still runs.
LoggingConfiguration::LoggingConfiguration(ILoggingConfigurationHost& host,
                                           const ProcessContextInfo& context,
                                           const cpptoml::table& root)
    : LoggingConfiguration(host, context) {
    applyLoggingConfigurationFromTable(root);
}

// The switches are exchanged with the source's; the rest is taken over, and
// this object's former destinations and contextual options go with the source.
LoggingConfiguration& LoggingConfiguration::operator=(LoggingConfiguration&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    signature_ = other.signature_;
    oneTimeInitialization_ = other.oneTimeInitialization_;
    host_ = other.host_;
    processContextInfo_ = other.processContextInfo_;
    std::swap(forceAllLoggingOffOverride_, other.forceAllLoggingOffOverride_);
    std::swap(enableThreadExclusiveOutput_, other.enableThreadExclusiveOutput_);
    currentContexts_ = std::move(other.currentContexts_);
    globalOptions_ = std::move(other.globalOptions_);
    // The owning list and the raw pointers into it are swapped together, so enabledDestinations_
    // keeps pointing at objects that its own configuration owns.
    contextualOptions_.swap(other.contextualOptions_);
    destinations_.swap(other.destinations_);
    enabledDestinations_.swap(other.enabledDestinations_);
    supersetOptions_ = std::move(other.supersetOptions_);
    initializedAndEnabled_ = other.initializedAndEnabled_;
    maxVerbosityLevel_ = other.maxVerbosityLevel_;
    return *this;
}

// Loggers that still hold the object read the signature and the cache first.
LoggingConfiguration::~LoggingConfiguration() {
    storeSignatureOnDestruction(signature_, kDestroyed);
    initializedAndEnabled_ = false;
    enabledDestinations_.clear();
}

// Without a logging table only the cache is refreshed and the settings stay as they were; a key of
// that name holding something else is reported as well. Otherwise each step below relies on those
// before it, so their order matters.
void LoggingConfiguration::applyLoggingConfigurationFromTable(const cpptoml::table& root) {
    const std::string& loggingKey = getTopLevelConfigurationKeyName(kTopLevelKeyLogging);
    const std::shared_ptr<cpptoml::table> logging = root.get_table(loggingKey);
    if (!logging) {
        if (root.contains(loggingKey)) {
            reportTomlKeyIsNotATable(loggingKey);
        }
        updateInitializedAndEnabledCache();
        return;
    }
    reportUnexpectedKeysInTomlTable(getLoggingKeyNameTable(), *logging, loggingKey);
    // Replaces everything gathered so far with a fresh configuration for the same host and
    // context. The former destinations move into the temporary and are destroyed with it at the
    // end of the statement, before the remaining keys are read.
    if (isSetAndTrue(readBool(
            *logging, getLoggingKeyName(kLoggingKeyIgnoreAllPriorLoggingConfigurationSources)))) {
        *this = LoggingConfiguration(*host_, *processContextInfo_);
    }
    // Read ahead of the other settings and followed by a cache refresh, so that a forced off takes
    // effect before the rest is worked through.
    forceAllLoggingOffOverride_ =
        readBool(*logging, getLoggingKeyName(kLoggingKeyForceAllLoggingOffOverride));
    updateInitializedAndEnabledCache();
    enableThreadExclusiveOutput_ =
        readBool(*logging, getLoggingKeyName(kLoggingKeyEnableThreadExclusiveOutput));
    // Must come before the destinations of this table are read, since it may touch only those from
    // earlier tables.
    applyDestinationSwitch(*logging);
    // Drops the raw pointers and refreshes the cache, so the configuration counts as not enabled
    // while destinations and options are being rebuilt.
    enabledDestinations_.clear();
    updateInitializedAndEnabledCache();

    if (const std::shared_ptr<cpptoml::table> options =
            logging->get_table(getLoggingKeyName(kLoggingKeyOptions))) {
        globalOptions_.applySpecifiedOptionValues(LoggingOptions(*processContextInfo_, *options));
    }
    // The names are collected before the entries are moved into contextualOptions_; afterwards
    // newEntries holds only null pointers, which the collecting loop would dereference.
    OwnedContextualOptions newEntries = getContextualOptionsFromTable(*logging);
    const std::vector<std::string> names =
        getNamesOfDestinationsMentionedInTheseContextualOptions(newEntries);
    for (std::unique_ptr<LoggingContextualOptions>& entry : newEntries) {
        contextualOptions_.push_back(std::move(entry));
    }
    // New destinations start from the factory defaults; the options of this configuration reach
    // them only in the next step.
    getDestinationsFromTable(*logging, names, currentContexts_,
                             LoggingOptions::getFactoryDefaults(*processContextInfo_),
                             destinations_);
    // All contextual options are passed, not just the new ones, so a destination created now is
    // also affected by entries from earlier tables.
    applyAllApplicableOptionsSourcesToAllDestinations(globalOptions_, contextualOptions_, *logging,
                                                      destinations_, enabledDestinations_);
    // The superset comes first because the cache takes its maximum level from it.
    updateSupersetOptions();
    updateInitializedAndEnabledCache();
}

// Disabling is direct. Enabling again re-applies the destination's own
// patterns to its context rather than forcing the flag on, so a destination
// is never enabled in a context its patterns exclude.
void LoggingConfiguration::applyDestinationSwitch(const cpptoml::table& logging) {
    // A missing key acts like false and leads to the enabling branch.
    const bool disable =
        isSetAndTrue(readBool(logging, getLoggingKeyName(kLoggingKeyDisableAllPriorDestinations)));
    for (const std::unique_ptr<Destination>& destination : destinations_) {
        if (disable) {
            destination->disableDestination();
        } else {
            destination->appendApplicableContextsSet(LoggingContextsSet());
        }
    }
}

// Returns an empty list when the key is missing, and also when it holds something other than an
// array of tables, which is reported. Entries keep the order of the array, and that is the order
// in which they are later applied.
LoggingConfiguration::OwnedContextualOptions
LoggingConfiguration::getContextualOptionsFromTable(const cpptoml::table& logging) const {
    OwnedContextualOptions entries;
    const std::string& key = getLoggingKeyName(kLoggingKeyContextualOptions);
    const std::shared_ptr<cpptoml::table_array> array = logging.get_table_array(key);
    if (!array) {
        if (logging.contains(key)) {
            reportTomlKeyIsNotAnArrayOfTables(key);
        }
        return entries;
    }
    for (const std::shared_ptr<cpptoml::table>& entry : *array) {
        entries.push_back(std::make_unique<LoggingContextualOptions>(*processContextInfo_, *entry));
    }
    return entries;
}

// Lists each name once, in the order of first mention: entries naming a, b and then b, c give a,
// b, c.
std::vector<std::string>
LoggingConfiguration::getNamesOfDestinationsMentionedInTheseContextualOptions(
    const OwnedContextualOptions& entries) {
    std::vector<std::string> names;
    for (const std::unique_ptr<LoggingContextualOptions>& entry : entries) {
        for (std::string& name : entry->contexts.getNamesOfDestinationsMentioned()) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(std::move(name));
            }
        }
    }
    return names;
}

// Compares names exactly and returns null when none matches. The pointer is borrowed;
// destinations_ keeps ownership.
LoggingConfiguration::Destination*
LoggingConfiguration::findDestination(const std::string& name) const {
    for (const std::unique_ptr<Destination>& destination : destinations_) {
        if (destination->getDestinationName() == name) {
            return destination.get();
        }
    }
    return nullptr;
}

// Updates destinations that already exist and creates the others. A faulty section is reported and
// skipped, so it does not stop the rest from being read. Lookups go through destinations_ while
// new objects go into the parameter, so the caller has to pass destinations_ itself, as
// applyLoggingConfigurationFromTable does.
void LoggingConfiguration::getDestinationsFromTable(const cpptoml::table& logging,
                                                    const std::vector<std::string>& names,
                                                    const LoggingContexts& currentContexts,
                                                    const LoggingOptions& defaultOptions,
                                                    OwnedDestinations& destinations) const {
    const std::string& key = getLoggingKeyName(kLoggingKeyDestination);
    const std::shared_ptr<cpptoml::table> declared = logging.get_table(key);
    if (!declared) {
        if (logging.contains(key)) {
            reportTomlKeyIsNotATable(key);
        }
        return;
    }
    for (const auto& [name, node] : *declared) {
        if (!node->is_table()) {
            DebugUtilities::reportErrorForLowLevelUtilities(
                "A key, " + name +
                    ", in the [logging.destination] table is not itself a table. Expecting all "
                    "keys here to be tables named for a specific destination. This key is being "
                    "ignored.",
                kErrorTitle);
            continue;
        }
        const cpptoml::table& table = *node->as_table();
        reportUnexpectedKeysInTomlTable(getDestinationKeyNameTable(), table, key);
        XOptional<DestinationTypesEnum> type;
        tryGetTomlOption(table, getDestinationKeyName(kDestinationKeyType),
                         getDestinationTypesMap(), type);
        // For a known destination the type may be left out. A different one is only reported: the
        // destination keeps its type, and the contexts of the section are still applied.
        if (Destination* existing = findDestination(name)) {
            if (type.isPresent() && type.getValue() != existing->getDestinationType()) {
                DebugUtilities::reportErrorForLowLevelUtilities(
                    "The 'type' key is present, " + decimal(type.getValue()) +
                        ", in the [logging.destination." + name +
                        "] section. However, the destination already exists with a different "
                        "type, " +
                        decimal(existing->getDestinationType()) + "! Ignoring the new type value.",
                    kErrorTitle);
            }
            // By default the contexts of the section replace the earlier ones; with the inherit
            // key set to true they are added. Clearing has to come before appending, or the new
            // contexts would be lost too.
            if (!isSetAndTrue(readBool(
                    table,
                    getDestinationKeyName(kDestinationKeyInheritOriginalDestinationContexts)))) {
                existing->clearApplicableContextsSet();
            }
            existing->appendApplicableContextsSet(getLoggingContextsSetFromTable(table));
            continue;
        }
        if (!type.isPresent()) {
            DebugUtilities::reportErrorForLowLevelUtilities(
                "The 'type' key is missing from the [logging.destination." + name +
                    "] section. This is a required key!",
                kErrorTitle);
            continue;
        }
        // The factory may return null, in which case nothing is added for this name.
        if (std::unique_ptr<Destination> created = Destination::createLogMessageDestination(
                type.getValue(), name, currentContexts, getLoggingContextsSetFromTable(table),
                defaultOptions)) {
            destinations.push_back(std::move(created));
        }
    }
    // Checked after the loop, so that a destination created from this same table counts as known.
    // A missing one is only reported; the contextual options stay in place.
    for (const std::string& name : names) {
        if (findDestination(name) == nullptr) {
            DebugUtilities::reportErrorForLowLevelUtilities(
                "A destination named in a contextual-options, " + name +
                    ", does not have a [logging.destination." + name +
                    "] table in the configuration file, nor is it a destination created by a "
                    "prior configuration file.",
                kWarningTitle);
        }
    }
}

// Layers the options onto each destination from general to specific: global options, then matching
// contextual options in list order, then the destination's own section. If the global options and
// the own section both set a level, the own section is applied last and has the final word. The
// enabled list is rebuilt from nothing on the way.
void LoggingConfiguration::applyAllApplicableOptionsSourcesToAllDestinations(
    const LoggingOptions& globalOptions, const OwnedContextualOptions& contextualOptions,
    const cpptoml::table& logging, OwnedDestinations& destinations,
    std::vector<Destination*>& enabledDestinations) const {
    enabledDestinations.clear();
    const std::shared_ptr<cpptoml::table> declared =
        logging.get_table(getLoggingKeyName(kLoggingKeyDestination));
    for (const std::unique_ptr<Destination>& destination : destinations) {
        destination->applySpecifiedOptionValues(globalOptions);
        for (const std::unique_ptr<LoggingContextualOptions>& entry : contextualOptions) {
            if (destination->isAffectedBy(*entry)) {
                destination->applySpecifiedOptionValues(*entry);
            }
        }
        if (declared) {
            const std::string& name = destination->getDestinationName();
            if (const std::shared_ptr<cpptoml::table> own = declared->get_table(name)) {
                destination->applySpecifiedOptionValues(*own);
            } else if (declared->contains(name)) {
                reportTomlKeyIsNotATable(name);
            }
        }
        // Tested after all layers, because any of them may switch logging on or off.
        if (!destination->getOptions().isLoggingEnabled()) {
            destination->disableDestination();
        }
        if (destination->isDestinationEnabled()) {
            // The raw pointer stays valid when the owning vector grows, since only the unique
            // pointers move and not the destinations.
            enabledDestinations.push_back(destination.get());
        }
    }
}

void LoggingConfiguration::updateSupersetOptions() {
    // Starts from fresh options each time, so that a destination disabled since the last call no
    // longer widens the superset.
    supersetOptions_ = LoggingOptions(*processContextInfo_);
    for (const std::unique_ptr<Destination>& destination : destinations_) {
        if (destination->isDestinationEnabled()) {
            supersetOptions_.setWithSupersetOfOptions(destination->getOptions());
        }
    }
}

// Enabled means that the object is alive, is not forced off and has at least one enabled
// destination. Call it after changing any of these or supersetOptions_, or the level test works
// with an outdated maximum.
void LoggingConfiguration::updateInitializedAndEnabledCache() noexcept {
    initializedAndEnabled_ = readSignature(signature_) == kAlive &&
                             !isSetAndTrue(forceAllLoggingOffOverride_) &&
                             !enabledDestinations_.empty();
    maxVerbosityLevel_ =
        initializedAndEnabled_ ? supersetOptions_.getMaxVerbosityLevel() : kLevelWhenNotEnabled;
}

bool LoggingConfiguration::isThreadExclusiveOutputEnabled() const noexcept {
    return isSetAndTrue(enableThreadExclusiveOutput_);
}

// A first test for when more categories may still be added. A destination requiring only a subset
// passes on level alone, since a later category could still match. Otherwise all categories so far
// must be allowed: with allowed 6, categories 4 share 4 and pass, while 12 share only 4 and fail.
// With allowed 7, categories 13 share 5, which contains the error bit, and pass.
bool LoggingConfiguration::
    isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
        signed char level, std::uint64_t categories) const noexcept {
    // Quick way out: the cached maximum covers all enabled destinations, so a level above it would
    // fail for each of them.
    if (level > maxVerbosityLevel_) {
        return false;
    }
    for (const Destination* destination : enabledDestinations_) {
        const LoggingOptions& options = destination->getOptions();
        if (level > options.getMaxVerbosityLevel()) {
            continue;
        }
        const std::uint64_t shared = options.getAllowedCategories() & categories;
        if (options.isRequireOnlySubsetOfCategories() || shared == categories ||
            (shared & kErrorCategoryBit) != 0) {
            return true;
        }
    }
    return false;
}

// The final test, for when all categories are known. Here a destination requiring only a subset
// needs a real match: with allowed 6, categories 12 share 4 and pass, while 8 share 0 and fail,
// although the first test lets them through. Categories of 0 pass wherever the level does, because
// the shared value equals them.
bool LoggingConfiguration::isMessageContextWithCompleteCategoriesAllowed(
    signed char level, std::uint64_t categories) const noexcept {
    for (const Destination* destination : enabledDestinations_) {
        const LoggingOptions& options = destination->getOptions();
        if (level > options.getMaxVerbosityLevel()) {
            continue;
        }
        const std::uint64_t shared = options.getAllowedCategories() & categories;
        if ((options.isRequireOnlySubsetOfCategories() && shared != 0) || shared == categories ||
            (shared & kErrorCategoryBit) != 0) {
            return true;
        }
    }
    return false;
}

std::string LoggingConfiguration::getUserConfigurationHomeDirectoryPath() const {
    return host_->getUserConfigurationHomeDirectoryPath();
}

} // namespace KelvoConfiguration
