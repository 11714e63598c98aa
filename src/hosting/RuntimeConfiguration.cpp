/*
 * Builds the runtime configuration in layers and lets it be replaced while the process runs. The
 * built-in document comes first, then the user's, then any text or stream passed in; each goes
 * through applyConfigurationData to applyParsedDocument, which creates the logging configuration
 * or applies the table on top of it. finishSources supplies one when no source did. Reinitializing
 * builds a complete second object and moves it over the current one, so the address callers hold
 * stays the same. BuildAtLoad constructs the global object and DestroyAtUnload ends its life.
 */
#include "hosting/RuntimeConfiguration.h"

#include "errors/DebugUtilities.h"
#include "hosting/CorvanePlatformUtilities.h"
#include "hosting/CorvaneRuntimeConfigurationHost.h"
#include "hosting/DocumentKeyTables.h"
#include "hosting/IPlatformUtilities.h"
#include "hosting/LowLevelUtilities.h"
#include "hosting/TomlDocumentReader.h"
#include "hosting/TomlValueHelpers.h"
#include "platform/kernel/ProcessThreads.h"
#include "text/memory/LifetimeSignature.h"

#include "platform/toml/CppToml.h"

#include <new>
#include <sstream>
#include <stdexcept>
#include <utility>

// Both are constant-initialized, so the reference is bound before any dynamic initializer runs.
// BuildAtLoad later constructs the object in the storage the reference already names.
constinit KelvoConfiguration::RuntimeConfigurationHolder gRuntimeConfigurationHolder;
constinit KelvoConfiguration::RuntimeConfiguration& gGlobalRuntimeConfiguration =
    gRuntimeConfigurationHolder.configuration;

namespace KelvoConfiguration {

namespace {

constexpr const char* kBuiltInSourceName = "Parse Built-in Configuration";

// The description has its own allocation, so its address survives a move of the owning
// configuration; the logging configuration is constructed with a reference to it.
std::unique_ptr<ProcessContextInfo> describeProcess(IPlatformUtilities& platform) {
    return std::make_unique<ProcessContextInfo>(ProcessContextInfo{
        LowLevelUtilities::getCurrentProcessNameForLowLevelUtilities(), win::GetCurrentProcessId(),
        platform.getComputerNameForLowLevelUtilities()});
}

// Classifies the exception in flight and reports it; inside a unit-test
// scope the report throws.
void reportCaughtSourceFailure(const std::string& name) {
    DebugContextReference site(__FILE__, static_cast<std::uint32_t>(__LINE__),
                               "RuntimeConfiguration::applyConfigurationData", 0);
    // Rethrowing needs an exception in flight; without one it ends in std::terminate. Handlers are
    // tried in order, so the cpptoml types and std::out_of_range must stand before std::exception,
    // or the report would name only the base type.
    try {
        throw;
    } catch (const cpptoml::array_exception& e) {
        reportFormatErrorAtCatchSite(site, name + ": " + e.what(), "cpptoml::array_exception");
    } catch (const cpptoml::parse_exception& e) {
        reportFormatErrorAtCatchSite(site, name + ": " + e.what(), "cpptoml::parse_exception");
    } catch (const std::out_of_range& e) {
        reportFormatErrorAtCatchSite(site, name + ": " + e.what(), "std::out_of_range");
    } catch (const std::exception& e) {
        reportFormatErrorAtCatchSite(site, name + ": " + e.what(), "std::exception");
    } catch (...) {
        reportFormatErrorAtCatchSite(site, name, "unknown exception");
    }
}

} // namespace

// Reads no source and leaves the logging configuration null until getLoggingConfiguration creates
// it. host_ points into this very object, which is why a move has to redirect it.
RuntimeConfiguration::RuntimeConfiguration(IPlatformUtilities& platform)
    : whichConstructor_(FROM_PLATFORM_UTILITIES), platformUtilities_(&platform),
      processContextInfo_(describeProcess(platform)), host_(&defaultHost_),
      currentContexts_(LoggingContexts::getCurrentContexts()) {}

// The user document is loaded second so that it can add to or discard what the built-in one set.
// The host and platform are kept as pointers and must outlive the object, because reinitializing
// uses them again.
RuntimeConfiguration::RuntimeConfiguration(RequestFactoryDefaults, IRuntimeConfigurationHost& host,
                                           IPlatformUtilities& platform)
    : whichConstructor_(FROM_HOST), platformUtilities_(&platform),
      processContextInfo_(describeProcess(platform)), host_(&host),
      currentContexts_(LoggingContexts::getCurrentContexts()) {
    loadAndApplyBuiltInConfigurationIfExists();
    loadAndApplyUserConfigurationIfExists();
}

RuntimeConfiguration RuntimeConfiguration::getFactoryDefaults(IRuntimeConfigurationHost& host,
                                                              IPlatformUtilities& platform) {
    RuntimeConfiguration built(RequestFactoryDefaults{}, host, platform);
    built.finishSources();
    return built;
}

RuntimeConfiguration RuntimeConfiguration::getFactoryDefaultsAndOverrideWithData(
    IRuntimeConfigurationHost& host, IPlatformUtilities& platform, const std::string& text,
    const std::string& name) {
    RuntimeConfiguration built(RequestFactoryDefaults{}, host, platform);
    built.applyConfigurationData(text, name);
    // Comes after the last source: an earlier call would create a logging configuration that
    // applyParsedDocument would then take for a prior source.
    built.finishSources();
    return built;
}

RuntimeConfiguration RuntimeConfiguration::getFactoryDefaultsAndOverrideWithData(
    IRuntimeConfigurationHost& host, IPlatformUtilities& platform, std::istream& stream,
    const std::string& name) {
    RuntimeConfiguration built(RequestFactoryDefaults{}, host, platform);
    built.applyConfigurationData(stream, name);
    built.finishSources();
    return built;
}

// The new object keeps its own default host and its own warm-up flag. host_ must be copied before
// takeOver compares it with the other object's default host.
RuntimeConfiguration::RuntimeConfiguration(RuntimeConfiguration&& other) noexcept
    : ILoggingConfigurationHost(), whichConstructor_(other.whichConstructor_),
      platformUtilities_(other.platformUtilities_), host_(other.host_) {
    takeOver(other);
}

RuntimeConfiguration& RuntimeConfiguration::operator=(RuntimeConfiguration&& other) noexcept {
    if (this != &other) {
        whichConstructor_ = other.whichConstructor_;
        platformUtilities_ = other.platformUtilities_;
        host_ = other.host_;
        takeOver(other);
    }
    return *this;
}

// The members both moves share. A host that was the other object's own
// default host becomes this object's; the logging configuration now reports
// to this object.
void RuntimeConfiguration::takeOver(RuntimeConfiguration& other) noexcept {
    signature_ = other.signature_;
    oneTimeInitialization_ = other.oneTimeInitialization_;
    if (host_ == &other.defaultHost_) {
        host_ = &defaultHost_;
    }
    processContextInfo_ = std::move(other.processContextInfo_);
    currentContexts_ = std::move(other.currentContexts_);
    loggingConfiguration_ = std::move(other.loggingConfiguration_);
    if (loggingConfiguration_) {
        loggingConfiguration_->setNewLoggingConfigurationHost(*this);
    }
}

// The logging configuration goes before the process description it refers to.
RuntimeConfiguration::~RuntimeConfiguration() {
    storeSignatureOnDestruction(signature_, kDestroyed);
    loggingConfiguration_.reset();
}

void RuntimeConfiguration::finishSources() {
    if (!loggingConfiguration_) {
        loggingConfiguration_ = std::make_unique<LoggingConfiguration>(*this, *processContextInfo_);
    }
}

LoggingConfiguration& RuntimeConfiguration::getLoggingConfiguration() {
    finishSources();
    return *loggingConfiguration_;
}

// The first call may create the logging configuration, so even a const caller can cause a write.
const LoggingConfiguration& RuntimeConfiguration::getLoggingConfiguration() const {
    return const_cast<RuntimeConfiguration*>(this)->getLoggingConfiguration();
}

// Compares with the snapshot taken at construction. Reinitializing moves in a new snapshot, so the
// answer is false again until the contexts next differ.
bool RuntimeConfiguration::hasContextInformationChangedSinceInitialized() const {
    return !(LoggingContexts::getCurrentContexts() == currentContexts_);
}

void RuntimeConfiguration::loadAndApplyBuiltInConfigurationIfExists() {
    if (std::unique_ptr<std::istream> stream = host_->getBuiltInConfigurationAsStream()) {
        applyConfigurationData(*stream, kBuiltInSourceName);
    }
}

void RuntimeConfiguration::loadAndApplyUserConfigurationIfExists() {
    std::string name;
    // The host fills in the name, which then labels failure reports. A null stream leaves the
    // configuration as it is.
    if (std::unique_ptr<std::istream> stream = host_->getUserConfigurationAsStream(name)) {
        applyConfigurationData(*stream, name);
    }
}

void RuntimeConfiguration::applyConfigurationData(const std::string& text,
                                                  const std::string& name) {
    std::istringstream stream(text);
    applyConfigurationData(stream, name);
}

void RuntimeConfiguration::applyConfigurationData(std::istream& stream, const std::string& name) {
    // Covers both parsing and applying, so either failure is reported under the source's name.
    // Unless the report throws, the caller goes on with its next step.
    try {
        const std::shared_ptr<cpptoml::table> root = TomlDocumentReader::parse(stream);
        applyParsedDocument(*root, name);
    } catch (...) {
        reportCaughtSourceFailure(name);
    }
}

void RuntimeConfiguration::applyParsedDocument(const cpptoml::table& root,
                                               const std::string& name) {
    reportUnexpectedKeysInTomlTable(getTopLevelConfigurationKeyTable(), root, name);
    XOptional<bool> ignorePrior;
    tryGetTomlOption(
        root, getTopLevelConfigurationKeyName(kTopLevelKeyIgnoreAllPriorConfigurationSources),
        ignorePrior);
    // Drops only what came before this document. If the built-in document created a configuration
    // and the user document sets the key to true, the old one is flagged and destroyed, and the
    // user document alone builds the new one. In a first document there is nothing to drop.
    if (ignorePrior.isPresent() && ignorePrior.getValue() && loggingConfiguration_) {
        loggingConfiguration_->setOneTimeApplicationInitializationFlag();
        loggingConfiguration_.reset();
    }
    // If construction throws, the pointer stays null and finishSources later builds one without a
    // table.
    if (!loggingConfiguration_) {
        loggingConfiguration_ =
            std::make_unique<LoggingConfiguration>(*this, *processContextInfo_, root);
    } else {
        loggingConfiguration_->applyLoggingConfigurationFromTable(root);
    }
}

// Repeats the way of construction recorded in whichConstructor_. The replacement is complete
// before replaceWith touches this object, so an exception while building it leaves the current
// configuration in place.
void RuntimeConfiguration::reinitializeDueToContextChange() {
    switch (whichConstructor_) {
    case FROM_PLATFORM_UTILITIES:
        replaceWith(RuntimeConfiguration(*platformUtilities_));
        return;
    case FROM_HOST:
        replaceWith(getFactoryDefaults(*host_, *platformUtilities_));
        return;
    }
    DebugUtilities::reportErrorForLowLevelUtilities(
        "Unexpected WhichConstructorEnum value, '" +
            std::to_string(static_cast<std::int32_t>(whichConstructor_)) +
            "', in RuntimeConfiguration.",
        "Logging Internals Error");
}

// Uses the current host even when this object was built from the platform utilities alone, and the
// result counts as FROM_HOST. The text is not kept: a later call without arguments rebuilds from
// the host's sources only.
void RuntimeConfiguration::reinitializeDueToContextChange(const std::string& text,
                                                          const std::string& name) {
    replaceWith(getFactoryDefaultsAndOverrideWithData(*host_, *platformUtilities_, text, name));
}

void RuntimeConfiguration::reinitializeDueToContextChange(std::istream& stream,
                                                          const std::string& name) {
    replaceWith(getFactoryDefaultsAndOverrideWithData(*host_, *platformUtilities_, stream, name));
}

// The rebuilt object's warm-up flag is not taken over.
void RuntimeConfiguration::replaceWith(RuntimeConfiguration&& rebuilt) {
    // Must precede the assignment, which destroys the old logging configuration and overwrites
    // this object's flag.
    setOneTimeApplicationInitializationFlag();
    *this = std::move(rebuilt);
    // The logging configuration has already moved out of the rebuilt object, so this sets only
    // that object's own flag.
    rebuilt.setOneTimeApplicationInitializationFlag();
    // Marked only after the move, because takeOver copies the signature and this object must
    // receive the live one.
    storeSignatureOnDestruction(rebuilt.signature_, kDestroyed);
}

void RuntimeConfiguration::notifyApplicationSessionStarted() {
    oneTimeInitialization_ = true;
    if (loggingConfiguration_) {
        loggingConfiguration_->notifyApplicationSessionStarted();
    }
}

void RuntimeConfiguration::setOneTimeApplicationInitializationFlag() noexcept {
    oneTimeInitialization_ = true;
    if (loggingConfiguration_) {
        loggingConfiguration_->setOneTimeApplicationInitializationFlag();
    }
}

// A move copies the signature; the destructor and replaceWith set it to kDestroyed, after which
// this answers false.
bool RuntimeConfiguration::isInitialized() const noexcept {
    return readSignature(signature_) == kAlive;
}

// The flag guards nothing else, so relaxed order is enough.
void RuntimeConfiguration::setWarmupMode(bool warmupMode) noexcept {
    warmupMode_.store(warmupMode, std::memory_order_relaxed);
}

bool RuntimeConfiguration::isWarmupMode() const noexcept {
    return warmupMode_.load(std::memory_order_relaxed);
}

std::string RuntimeConfiguration::getUserConfigurationHomeDirectoryPath() const {
    return host_->getUserConfigurationHomeDirectoryPath();
}

// The host and platform globals must be usable by now, since the sources are read during this
// call. Placement new destroys nothing, so each call needs its own DestroyAtUnload before the
// next.
void RuntimeConfigurationHolder::BuildAtLoad() {
    new (&configuration) RuntimeConfiguration(RuntimeConfiguration::getFactoryDefaults(
        gRuntimeConfigurationHost, gCorvanePlatformUtilitiesHolder.platform));
}

void RuntimeConfigurationHolder::DestroyAtUnload() noexcept {
    configuration.~RuntimeConfiguration();
}

} // namespace KelvoConfiguration
