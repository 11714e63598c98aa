/*
 * Builds the two message processors from a configuration's enabled destinations and carries each
 * admitted message to them. A log call passes the level filter, then the rebuild gate, then the
 * configuration's own test; the worker stamps it with time, thread and indent, and either writes
 * it at once through the direct processor or queues one shared copy for both processors. Rebuilds,
 * session calls and unloading take the facilities mutex, while logging threads hold only a gate
 * pass, so a swap of the processors needs the mutex and a closed gate together. The indent level
 * and the disabled count are thread-local and need neither.
 */
#include "logging/LoggingFacility.h"

#include "configuration/ProcessContextInfo.h"
#include "errors/DebugUtilities.h"
#include "hosting/IPlatformUtilities.h"
#include "hosting/LowLevelUtilities.h"
#include "logging/LogMessage.h"
#include "logging/LogMessageBackgroundThreadProcessor.h"
#include "logging/LogMessageDestinationBase.h"
#include "logging/LogMessageProcessor.h"
#include "logging/LogMessageReference.h"
#include "logging/LoggingRebuildGate.h"
#include "text/memory/LifetimeSignature.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

// Built at load and unloaded by the library's load-order place.
constinit LoggingFacilityHolder gLoggingFacilityHolder;
// Binds to the union's member without run-time code, so the reference is usable before any dynamic
// initialiser has run.
constinit KelvoLogging::LoggingFacility& gGlobalLoggingFacility = gLoggingFacilityHolder.facility;

namespace KelvoLogging {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using Gate = LoggingRebuildGate;

constexpr const char* kLoggingInternalsError = "Logging Internals Error";

// Read when a message is built, so a queued message shows the depth at the time of the call, not
// at the time of writing.
thread_local std::uint32_t tIndentLevel = 0;
// A count rather than a flag, so that scopes can nest: after two begins, one end leaves 1 and the
// thread's logging stays off until the second end.
thread_local std::uint32_t tDisabledCount = 0;

// UTC, 100-nanosecond ticks since 1 January 1970.
std::uint64_t currentTicks() {
    // The cast cuts off what is finer than a tick; 1.5 seconds after the epoch gives 15,000,000.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
            since)
            .count());
}

// Shared end of both per-thread scopes. The count is unsigned, so a decrement at 0 would wrap to
// 4294967295 and, for the disabled count, keep the thread silent; the surplus end is reported and
// ignored instead.
void endScope(std::uint32_t& count, const char* message) {
    if (count == 0) {
        DebugUtilities::reportErrorForLowLevelUtilities(message, kLoggingInternalsError);
        return;
    }
    --count;
}

// A process-id text of the expected width; a wider one is reported once
// per flag (outside a unit-test scope the flag is then set and the text kept).
std::string checkedProcessIdText(const char* text, int length, int width,
                                 std::atomic<bool>& reported, const char* label, const char* what) {
    if (length != width && !reported.load()) {
        DebugUtilities::reportErrorForLowLevelUtilities(
            "CP_SNPRINTF() returned " + std::to_string(length) + " for the " + what +
                " of the process ID, but we expected " + std::to_string(width) +
                ". May need to assume a larger value for kWidthProcessIdHex on this platform. "
                "This error will only be shown once.",
            label);
        // Reached only when the report returns. A report that throws leaves the flag false, so the
        // next call reports again.
        reported = true;
    }
    // A negative length is snprintf's failure result; it becomes an empty text instead of a huge
    // unsigned size.
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

constinit std::atomic<bool> gHexWidthReported{false};
constinit std::atomic<bool> gDecimalWidthReported{false};

} // namespace

LoggingFacility::LoggingFacility(IPlatformUtilities& platform,
                                 KelvoConfiguration::LoggingConfiguration& configuration,
                                 const ProcessContextInfo& context) {
    buildAtLoad(platform, configuration, context);
}

void LoggingFacility::buildAtLoad(IPlatformUtilities& platform,
                                  KelvoConfiguration::LoggingConfiguration& configuration,
                                  const ProcessContextInfo& context) {
    const LoggingFacilityLock lock;
    // The platform and context are set before build(), because build() hands this object to the
    // destinations as their services, and a destination may ask for the process name or ID while
    // it initialises.
    platform_ = &platform;
    context_ = &context;
    build(configuration);
}

// Steps 3 and 4 of construction: the new processors are made before the
// gate closes; only the swap happens behind it, and the old processors are
// released there, since their destinations may already be gone.
void LoggingFacility::build(KelvoConfiguration::LoggingConfiguration& configuration) {
    // Set ahead of the loop, so that a destination asking for the home directory during its
    // initialisation is answered from the configuration it belongs to. configuration_ itself still
    // names the old one until the gate is closed.
    servicesConfiguration_ = &configuration;
    std::vector<LogMessageDestinationBase*> direct;
    std::vector<LogMessageDestinationBase*> background;
    // Each destination goes to exactly one of the two lists, by its own background option, so no
    // destination is written by both processors.
    for (LogMessageDestinationBase* destination :
         configuration.getEnabledLogMessageDestinations()) {
        destination->initializeFromLogMessageDestinationServices(*this);
        (destination->getOptions().isUseBackgroundThread() ? background : direct)
            .push_back(destination);
    }
    std::unique_ptr<LogMessageProcessor> newDirect;
    std::unique_ptr<LogMessageBackgroundThreadProcessor> newBackground;
    // An empty list gets no processor at all. A null direct_ or background_ is therefore a normal
    // state, and code that uses them has to test first.
    if (!direct.empty()) {
        newDirect = std::make_unique<LogMessageProcessor>(getThreadIdWidthAsHexString(), direct);
    }
    if (!background.empty()) {
        newBackground = std::make_unique<LogMessageBackgroundThreadProcessor>(
            getThreadIdWidthAsHexString(), background);
    }
    // Stays closed until the function returns. A thread that enters afterwards finds the
    // configuration, both processors and the cached level already belonging together.
    const Gate::Closure closed;
    configuration_ = &configuration;
    direct_ = std::move(newDirect);
    background_ = std::move(newBackground);
    // Relaxed order is enough because this is only a first filter. A stale higher value costs one
    // trip through the gate, where the configuration decides; a stale lower one can turn a message
    // away during the changeover.
    maxLevel_.store(configuration.getMaximumVerbosityLevel(), std::memory_order_relaxed);
}

// The processors move and leave other with none, while the signature and the unowned pointers are
// copied, so both objects go on naming the same configuration and context. The atomic level cannot
// be moved and is read out instead.
LoggingFacility::LoggingFacility(LoggingFacility&& other) noexcept
    : ILogMessageDestinationServices(other), signature_(other.signature_),
      oneTimeFlag_(other.oneTimeFlag_), platform_(other.platform_),
      configuration_(other.configuration_), servicesConfiguration_(other.servicesConfiguration_),
      context_(other.context_), direct_(std::move(other.direct_)),
      background_(std::move(other.background_)),
      maxLevel_(other.maxLevel_.load(std::memory_order_relaxed)) {}

LoggingFacility& LoggingFacility::operator=(LoggingFacility&& other) noexcept {
    // Without this test a self-assignment would destroy the processors before moving them.
    if (this == &other) {
        return *this;
    }
    const LoggingFacilityLock lock;
    // Taken after the facilities mutex, the same order as in a rebuild and at unload; two orders
    // could make two threads wait for each other.
    const Gate::Closure closed;
    background_.reset();
    direct_.reset();
    signature_ = other.signature_;
    oneTimeFlag_ = other.oneTimeFlag_;
    platform_ = other.platform_;
    configuration_ = other.configuration_;
    servicesConfiguration_ = other.servicesConfiguration_;
    context_ = other.context_;
    direct_ = std::move(other.direct_);
    background_ = std::move(other.background_);
    maxLevel_.store(other.maxLevel_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

LoggingFacility::~LoggingFacility() {
    unloadAtLibraryUnload();
}

void LoggingFacility::unloadAtLibraryUnload() noexcept {
    try {
        const LoggingFacilityLock lock;
        // Written before the gate closes, so threads that test isInitialized() are already turned
        // away while the unload goes on.
        storeSignatureOnDestruction(signature_, kDestroyed);
        const Gate::Closure closed;
        // Takes the facilities mutex a second time, which works only because that mutex is
        // recursive. The worker has to end before its processor is released below.
        stopBackgroundWorkerAfterItsLastPass();
        background_.reset();
        direct_.reset();
    } catch (...) {
        // The lock cannot be had; the word still tells later code the facility is gone.
        storeSignatureOnDestruction(signature_, kDestroyed);
    }
}

bool LoggingFacility::isInitialized() const noexcept {
    // Compares with the alive word rather than with the destroyed one, so any other content also
    // counts as not initialised.
    return readSignature(signature_) == kAlive;
}

bool LoggingFacility::loggingEnabledPerScopeCounter() noexcept {
    return tDisabledCount == 0;
}

bool LoggingFacility::isInitializedAndEnabled() const noexcept {
    // Both tests need no gate and so come first. The configuration is read only behind a
    // successful pass, since a rebuild may replace it.
    if (!isInitialized() || tDisabledCount != 0) {
        return false;
    }
    const Gate::Pass pass;
    return pass && configuration_ != nullptr && configuration_->isInitializedAndEnabled();
}

// The level test needs no gate: the cached level is the facility's own. It
// comes first, before the thread-local count, since it turns most messages
// away.
bool LoggingFacility::isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
    signed char level, std::uint64_t categories) const noexcept {
    // A higher number is a more verbose level: with a cached maximum of 2, a message of level 3
    // ends here and one of level 2 goes on.
    if (level > maxLevel_.load(std::memory_order_relaxed) || !isInitialized() ||
        tDisabledCount != 0) {
        return false;
    }
    const Gate::Pass pass;
    // The level is tested again because a rebuild may have put in a stricter configuration after
    // the cached value was read.
    return pass && configuration_ != nullptr &&
           level <= configuration_->getMaximumVerbosityLevel() &&
           configuration_->isMessageContextWithPossiblyIncompleteCategoriesAllowed(level,
                                                                                   categories);
}

bool LoggingFacility::isMessageContextWithCompleteCategoriesAllowed(
    signed char level, std::uint64_t categories) const noexcept {
    if (level > maxLevel_.load(std::memory_order_relaxed)) {
        return false;
    }
    const Gate::Pass pass;
    return pass && acceptsWithCompleteCategories(level, categories);
}

// Inside the gate.
bool LoggingFacility::acceptsWithCompleteCategories(signed char level,
                                                    std::uint64_t categories) const noexcept {
    // Null until the first build, so the constant-initialised global object rejects messages here
    // instead of reading through a null pointer.
    return configuration_ != nullptr &&
           configuration_->isMessageContextWithCompleteCategoriesAllowed(level, categories);
}

const LogMessageDestinationBase*
LoggingFacility::getEnabledDestinationByName(const std::string& name) const {
    const Gate::Pass pass;
    if (!pass || configuration_ == nullptr) {
        return nullptr;
    }
    // Searches in the configuration's order; if two enabled destinations share a name, the first
    // is returned.
    for (const LogMessageDestinationBase* destination :
         configuration_->getEnabledLogMessageDestinations()) {
        if (destination->getDestinationName() == name) {
            return destination;
        }
    }
    return nullptr;
}

const LogMessageDestinationBase*
LoggingFacility::getEnabledDestinationByName(const char* name) const {
    // A std::string must not be built from a null pointer, so null is looked up as an empty name.
    return getEnabledDestinationByName(std::string(name != nullptr ? name : ""));
}

void LoggingFacility::addLogMessage(signed char level, DebugContextReference&& location,
                                    std::uint64_t categories) {
    // Must come before the call below, because that overload filters by location.flags; categories
    // added later would not count for admission.
    location.addFlags(categories);
    addLogMessage(level, std::move(location));
}

void LoggingFacility::addLogMessage(signed char level, DebugContextReference&& location) {
    // Still held when addLogMessageWorker() takes its own pass, so this path relies on a thread
    // being able to enter the gate again while inside.
    const Gate::Pass pass;
    if (!pass || !acceptsWithCompleteCategories(level, location.flags)) {
        return;
    }
    addLogMessageWorker(level, std::move(location), InternalKelvoCP::FormatStringBuffer<1024>());
}

void LoggingFacility::addLogMessageWorker(signed char level, DebugContextReference&& location,
                                          InternalKelvoCP::FormatStringBuffer<1024>&& text) {
    // Held until the message is written or queued, which keeps both processors alive for the whole
    // function.
    const Gate::Pass pass;
    if (!pass || configuration_ == nullptr) {
        return;
    }
    const char* threadText = LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter();
    // Time and thread are taken here, before any queue, so a message written later by the
    // background worker still carries the moment and the thread of the call.
    const std::uint64_t time = currentTicks();
    const std::thread::id thread = std::this_thread::get_id();
    // Chooses between a shared message and a direct write. Thread-exclusive output needs the
    // queues even without a background processor. Otherwise the queues are used only if some
    // destination wants the background and that processor exists: with one direct and one
    // background destination both get the same shared message, with direct destinations only the
    // else branch avoids the heap allocation.
    if (configuration_->isThreadExclusiveOutputEnabled() ||
        (configuration_->getSupersetLoggingOptions().isUseBackgroundThread() && background_)) {
        // The text is moved into the message, since the queues may keep it after the caller's
        // buffer is gone.
        addLogMessageWorkerWithThreadSynchronization(std::make_shared<LogMessage>(
            level, time, location, std::move(text), threadText, tIndentLevel, thread));
    } else if (direct_) {
        // The location and text stay the caller's; this processor writes before the call returns,
        // so they live long enough.
        direct_->processMessage(
            LogMessageReference(level, time, location, text, threadText, tIndentLevel, thread));
    } else {
        // Reached when neither branch has a processor to write with, for example when the
        // configuration has no enabled destination. The message is dropped after the report.
        DebugUtilities::reportErrorForLowLevelUtilities(
            "There's no LogMessageProcessor for 'unthreaded' message destinations, but somehow "
            "we got to the point where we are expecting to find one. Should never get here.",
            "LoggingFacility::addLogMessageWorker()");
    }
}

// Inside the gate.
void LoggingFacility::addLogMessageWorkerWithThreadSynchronization(
    std::shared_ptr<LogMessage> message) {
    // Both queues share ownership of one message, so it lasts until the slower of them has let go
    // of it.
    if (background_) {
        background_->getProcessor().addMessage(message);
    }
    if (direct_) {
        direct_->addMessage(message);
    }
    processQueuedMessagesRequiringThreadSynchronization();
}

// Works the queues off. The caller must hold a gate pass or the facilities mutex, because the
// processor pointers are read here without further protection. The direct queue is written in the
// calling thread.
void LoggingFacility::processQueuedMessagesRequiringThreadSynchronization() {
    if (direct_) {
        direct_->processQueuedMessages();
    }
    if (background_) {
        // Held over the test and the action, so that whether a worker exists is settled under the
        // same lock as waking it or writing in its place.
        const Lock lock(background_->getSessionMutex());
        if (background_->hasWorkerThread()) {
            background_->wakeWorkerThread();
        } else {
            // Without a worker nobody else would empty this queue, so the calling thread does it.
            background_->processQueuedMessages();
        }
    }
}

void LoggingFacility::prepareToReinitializeDueToContextChange(const std::string&) {
    const LoggingFacilityLock lock;
    // Queued messages go out to the old destinations first; the rebuild that follows releases the
    // old processors together with their queues.
    processQueuedMessagesRequiringThreadSynchronization();
    if (background_) {
        background_->prepareToReinitializeDueToContextChange();
    }
}

void LoggingFacility::reinitializeDueToContextChange(
    const std::string&, KelvoConfiguration::LoggingConfiguration& configuration) {
    const LoggingFacilityLock lock;
    // The next session start sets it again, so the flag stays false from the rebuild until then.
    oneTimeFlag_ = false;
    build(configuration);
}

void LoggingFacility::notifyApplicationSessionStarted(const std::string&) {
    const LoggingFacilityLock lock;
    // Set whether or not a processor exists. The end of a session leaves it alone;
    // reinitializeDueToContextChange() clears it.
    oneTimeFlag_ = true;
    if (direct_) {
        direct_->notifyApplicationSessionStarted();
    }
    if (background_) {
        background_->notifyApplicationSessionStarted();
    }
}

void LoggingFacility::notifyApplicationSessionEnded(const std::string&) {
    const LoggingFacilityLock lock;
    if (direct_) {
        direct_->notifyApplicationSessionEnded();
    }
    if (background_) {
        background_->notifyApplicationSessionEnded();
    }
}

void LoggingFacility::stopBackgroundWorkerAfterItsLastPass() {
    const LoggingFacilityLock lock;
    if (background_) {
        // Only the thread ends; the processor object stays until a rebuild, a move or the unload
        // releases it.
        background_->stopWorkerThread();
    }
}

std::uint32_t LoggingFacility::getApplicationSessionCount() const {
    const LoggingFacilityLock lock;
    return background_ ? background_->getSessionCount() : 0;
}

bool LoggingFacility::hasBackgroundWorkerThread() const {
    const LoggingFacilityLock lock;
    return background_ && background_->hasWorkerThread();
}

void LoggingFacility::startExclusivityForThread(std::thread::id thread) {
    // A gate pass instead of the facilities mutex: it keeps the processors alive without making
    // the thread wait for session operations.
    const Gate::Pass pass;
    if (!pass) {
        return;
    }
    // Both processors are told, because a shared message is queued to each of them and exclusivity
    // in one would not hold back the other.
    if (direct_) {
        direct_->startExclusivityForThread(thread);
    }
    if (background_) {
        background_->startExclusivityForThread(thread);
    }
}

void LoggingFacility::endExclusivityForThread(std::thread::id thread) {
    const Gate::Pass pass;
    if (!pass) {
        return;
    }
    if (direct_) {
        direct_->endExclusivityForThread(thread);
    }
    if (background_) {
        background_->endExclusivityForThread(thread);
    }
    // Messages still queued when the exclusivity ends are dealt with now; otherwise they would
    // wait for the next log call.
    processQueuedMessagesRequiringThreadSynchronization();
}

// The facilities mutex keeps a rebuild from changing the processors meanwhile.
void LoggingFacility::processAllPendingMessagesImmediately() {
    const LoggingFacilityLock lock;
    processQueuedMessagesRequiringThreadSynchronization();
    if (background_) {
        const Lock session(background_->getSessionMutex());
        // The stop lets the worker finish its last pass over the queue, which merely waking it
        // does not ensure; the restart then leaves a worker for later messages.
        background_->stopWorkerThread();
        background_->startWorkerThread();
    }
}

void LoggingFacility::beginLoggingDisabledScopeForThisThread() noexcept {
    ++tDisabledCount;
}

void LoggingFacility::endLoggingDisabledScopeForThisThread() {
    endScope(tDisabledCount, "The 'logging disabled' counter was already 0 when this method was "
                             "called! Ignoring the attempt to set it.");
}

void LoggingFacility::beginLoggingIndentScopeForThisThread() noexcept {
    ++tIndentLevel;
}

void LoggingFacility::endLoggingIndentScopeForThisThread() {
    endScope(tIndentLevel, "The 'logging indent level' counter was already 0 when this method "
                           "was called! Ignoring the attempt to set it.");
}

std::uint32_t LoggingFacility::getLoggingIndentLevelForThisThread() noexcept {
    return tIndentLevel;
}

std::string LoggingFacility::getUserConfigurationHomeDirectoryPath() {
    // Before the first build there is no configuration to ask, and the path is empty.
    return servicesConfiguration_ != nullptr
               ? servicesConfiguration_->getUserConfigurationHomeDirectoryPath()
               : std::string();
}

std::string LoggingFacility::getProcessIdAsHexString() {
    char text[32];
    // The star takes the width from the constant: process 4660 gives "001234". The width is a
    // minimum, so an ID above 0xffffff gives 7 or 8 digits and is reported. Without a context the
    // ID counts as 0.
    const int length = std::snprintf(text, sizeof text, "%0*x", kWidthProcessIdHex,
                                     static_cast<unsigned>(context_ ? context_->processId : 0));
    return checkedProcessIdText(text, length, kWidthProcessIdHex, gHexWidthReported,
                                "LoggingFacility::getProcessIdAsHexString()", "width (in hex)");
}

std::string LoggingFacility::getProcessIdAsDecimalString() {
    char text[32];
    // Process 4660 gives "00004660". The buffer of 32 bytes has room for any 32-bit number, so the
    // text is not cut.
    const int length = std::snprintf(text, sizeof text, "%0*d", kWidthProcessIdDecimal,
                                     static_cast<int>(context_ ? context_->processId : 0));
    return checkedProcessIdText(text, length, kWidthProcessIdDecimal, gDecimalWidthReported,
                                "LoggingFacility::getProcessIdAsDecimalString()", "width");
}

std::string LoggingFacility::getProcessName() {
    return context_ ? context_->processName : std::string();
}

std::string LoggingFacility::getComputerName() {
    return context_ ? context_->computerName : std::string();
}

std::unique_ptr<LoggingFacilityLock> LoggingFacility::getLoggingFacilityLock() {
    return std::make_unique<LoggingFacilityLock>();
}

} // namespace KelvoLogging
