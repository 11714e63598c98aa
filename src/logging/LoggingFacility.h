// The logging facility, the entry point of every log message. It decides
// cheaply whether a message would reach any destination of its logging
// configuration, builds the message (time, thread, indent, location,
// categories, text) and hands it to a direct processor that writes in the
// calling thread or, as a shared message, to the queues of the direct and
// the background processor. It keeps the per-thread logging scopes, follows
// the application sessions (the background processor counts them) and
// offers thread-exclusive output. It answers the destinations' questions
// about the process (ILogMessageDestinationServices).
//
// Rebuilds and logging threads: every operation that reads the logging
// configuration, the processors or the destinations passes the process's
// LoggingRebuildGate; a rebuild closes it, so a logging thread meets either
// the old objects, kept until it leaves, or the new ones, never a destroyed
// one. A message rejected by level (the common case) is turned away before
// the gate, without a lock, an atomic read-modify-write or an allocation.
//
// Internal errors (a counter ended at 0, a missing processor) are thrown as
// std::runtime_error only inside a unit-test scope of the calling thread;
// otherwise the operation goes on as each member says.
#pragma once

#include "CorvaneExport.h"
#include "errors/DebugContextReference.h"
#include "logging/ILogMessageDestinationServices.h"
#include "logging/LogMessageBackgroundThreadProcessor.h"
#include "logging/LogMessageProcessor.h"
#include "logging/LoggingConfiguration.h"
#include "logging/LoggingFacilityLock.h"
#include "text/format/FormatStringBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class ExceptionFacility;
class IPlatformUtilities;
struct ProcessContextInfo;

namespace KelvoLogging {

class LogMessage;
class LogMessageDestinationBase;

class KELVO_API LoggingFacility : public ILogMessageDestinationServices {
public:
    static constexpr std::uint32_t kAlive = 0x0FAB0FABu;
    static constexpr std::uint32_t kDestroyed = 0x0BAD0BADu;
    static constexpr int kWidthProcessIdHex = 6;
    static constexpr int kWidthProcessIdDecimal = 8;

    // Without a configuration until buildAtLoad: every admission test answers
    // false till then. For the global object, which is constant initialised.
    constexpr LoggingFacility() noexcept {}
    // The references must outlive the facility (or its next rebuild).
    LoggingFacility(IPlatformUtilities& platform,
                    KelvoConfiguration::LoggingConfiguration& configuration,
                    const ProcessContextInfo& context);
    LoggingFacility(LoggingFacility&& other) noexcept;
    LoggingFacility& operator=(LoggingFacility&& other) noexcept;
    // unloadAtLibraryUnload.
    ~LoggingFacility() override;

    // Liveness word 0x0BAD0BAD, then the processors are released; queued
    // messages are discarded. The object stays in place, so code that runs
    // later still reads the word and every admission test answers false.
    void unloadAtLibraryUnload() noexcept;

    // For the library's load-order place: builds the global object as the
    // constructor does.
    void buildAtLoad(IPlatformUtilities& platform,
                     KelvoConfiguration::LoggingConfiguration& configuration,
                     const ProcessContextInfo& context);

    // Admission tests; none locks.
    bool isInitialized() const noexcept;
    bool isInitializedAndEnabled() const noexcept;
    bool isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
        signed char level, std::uint64_t categories) const noexcept;
    // The test with final categories over the enabled destinations.
    bool isMessageContextWithCompleteCategoriesAllowed(signed char level,
                                                       std::uint64_t categories) const noexcept;
    static bool loggingEnabledPerScopeCounter() noexcept;
    // Exact, case-sensitive name; null when no enabled destination has it.
    // The pointer is valid until the next rebuild.
    const LogMessageDestinationBase* getEnabledDestinationByName(const char* name) const;
    const LogMessageDestinationBase* getEnabledDestinationByName(const std::string& name) const;

    // Not to be held across a rebuild; read it only under the facilities mutex
    // or from a thread that cannot race a rebuild.
    const KelvoConfiguration::LoggingConfiguration& getLoggingConfiguration() const noexcept {
        return *configuration_;
    }

    // A message without text. The categories are ORed into the location's
    // first. Neither overload tests the liveness word or the disabled scope.
    void addLogMessage(signed char level, DebugContextReference&& location,
                       std::uint64_t categories);
    void addLogMessage(signed char level, DebugContextReference&& location);
    // A message whose text the caller has formatted: the way of every
    // formatted message (the family's log templates, the exception facility,
    // the timing messages). Callers test admission first. Without a processor
    // for it the message is dropped (an internal error in a unit-test scope).
    void addLogMessageWorker(signed char level, DebugContextReference&& location,
                             InternalKelvoCP::FormatStringBuffer<1024>&& text);

    // Sessions and rebuilds, under the facilities mutex; the caller name is not read.
    void prepareToReinitializeDueToContextChange(const std::string& caller);
    void reinitializeDueToContextChange(const std::string& caller,
                                        KelvoConfiguration::LoggingConfiguration& configuration);
    void notifyApplicationSessionStarted(const std::string& caller);
    void notifyApplicationSessionEnded(const std::string& caller);
    // Stops the background worker after its last pass over the queue, so that
    // nothing runs on the destinations any more; every rebuild calls it before
    // it frees the logging configuration the destinations belong to. Returns
    // at once without a worker. Under the facilities mutex.
    void stopBackgroundWorkerAfterItsLastPass();
    bool isOneTimeApplicationInitializationFlagSet() const noexcept { return oneTimeFlag_; }
    // The background processor's session count; 0 without one.
    std::uint32_t getApplicationSessionCount() const;
    bool hasBackgroundWorkerThread() const;

    void startExclusivityForThread(std::thread::id thread);
    void endExclusivityForThread(std::thread::id thread);
    // Writes everything queued now, then restarts the background worker
    // (started even when none ran).
    void processAllPendingMessagesImmediately();

    // Per-thread scopes; an end at 0 is an internal error and leaves 0.
    static void beginLoggingDisabledScopeForThisThread() noexcept;
    static void endLoggingDisabledScopeForThisThread();
    static void beginLoggingIndentScopeForThisThread() noexcept;
    static void endLoggingIndentScopeForThisThread();
    static std::uint32_t getLoggingIndentLevelForThisThread() noexcept;

    // Destination services.
    std::string getUserConfigurationHomeDirectoryPath() override;
    std::string getProcessIdAsHexString() override;
    std::string getProcessIdAsDecimalString() override;
    std::string getProcessName() override;
    std::string getComputerName() override;
    unsigned int getThreadIdWidthAsHexString() const override { return 6; }
    unsigned int getThreadIdWidthAsDecimalString() const override { return 8; }

    // Holds the facilities mutex until the returned lock is destroyed.
    static std::unique_ptr<LoggingFacilityLock> getLoggingFacilityLock();

private:
    friend class ::ExceptionFacility;

    void build(KelvoConfiguration::LoggingConfiguration& configuration);
    void addLogMessageWorkerWithThreadSynchronization(std::shared_ptr<LogMessage> message);
    void processQueuedMessagesRequiringThreadSynchronization();
    bool acceptsWithCompleteCategories(signed char level, std::uint64_t categories) const noexcept;

    std::uint32_t signature_ = kAlive;
    bool oneTimeFlag_ = false;
    IPlatformUtilities* platform_ = nullptr;                            // not owned
    KelvoConfiguration::LoggingConfiguration* configuration_ = nullptr; // not owned
    // The configuration the destination services answer for: the one being
    // built while a rebuild initialises its destinations (the old one may be
    // gone by then), else configuration_.
    KelvoConfiguration::LoggingConfiguration* servicesConfiguration_ = nullptr; // not owned
    const ProcessContextInfo* context_ = nullptr;                               // not owned
    std::unique_ptr<LogMessageProcessor> direct_;
    std::unique_ptr<LogMessageBackgroundThreadProcessor> background_;
    // The configuration's maximum level, read before the gate.
    std::atomic<signed char> maxLevel_{
        KelvoConfiguration::LoggingConfiguration::kLevelWhenNotEnabled};
};

} // namespace KelvoLogging

// Holds the process's logging facility: constant data of the image, built at
// load and unloaded by the library's load-order place, never destroyed, so
// code that runs late at exit still meets a whole object that says it is gone.
union KELVO_API LoggingFacilityHolder {
    KelvoLogging::LoggingFacility facility;
    constexpr LoggingFacilityHolder() noexcept : facility() {}
    ~LoggingFacilityHolder() {}
};

extern KELVO_API LoggingFacilityHolder gLoggingFacilityHolder;
extern KELVO_API KelvoLogging::LoggingFacility& gGlobalLoggingFacility;
