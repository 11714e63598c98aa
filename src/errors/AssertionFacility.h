// The process's assertion facility: the driver family's modules hand failed
// assertions to it, ask whether assertions are enabled on the calling thread
// and open per-thread scopes in which assertions are disabled or only logged.
// Failed assertions are taken at their defaults: nothing is reported, logged
// or shown, and no action is needed.
#pragma once

#include "CorvaneExport.h"
#include "errors/AssertionFacilityRecords.h"
#include "errors/DebugContextReference.h"
#include "errors/IAssertionFacilityHost.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

class IPlatformUtilities;

namespace KelvoAssertion {

class KELVO_API AssertionFacility {
public:
    static constexpr std::uint32_t kAlive = 0x0FAB0FABu;
    static constexpr std::uint32_t kDestroyed = 0x0BAD0BADu;

    constexpr AssertionFacility(IPlatformUtilities& platformUtilities,
                                IAssertionFacilityHost& host) noexcept
        : platformUtilities_(&platformUtilities), host_(&host) {}
    // Marks the object as gone, so that code running during unload can tell.
    ~AssertionFacility();
    AssertionFacility& operator=(AssertionFacility&& other) noexcept;

    bool isInitialized() const noexcept;
    bool oneTimeApplicationInitializationDone() const noexcept { return initializationFlag_; }

    void notifyApplicationSessionStarted() noexcept;
    void notifyApplicationSessionEnded() noexcept {}
    void prepareToReinitializeDueToContextChange() noexcept {}
    // Back to the built state, with the same platform utilities and host.
    void reinitializeDueToContextChange() noexcept;

    // Per-thread scopes: each begin raises the calling thread's counter, each end
    // lowers it. Ending a scope that is not open is ignored, except inside a
    // unit-test scope, where it throws std::runtime_error.
    bool assertionsEnabled() const noexcept;
    bool assertionsLogOnlyInUnitTestMode() const noexcept;
    void beginAssertionsDisabledScope() noexcept;
    void endAssertionsDisabledScope();
    void beginAssertionsLogOnlyInUnitTestScope() noexcept;
    void endAssertionsLogOnlyInUnitTestScope();

    bool areAssertionsProcessedSynchronously() const;

    // Answers false: no action is needed for the failed assertion.
    bool ProcessFailedCppAssertion(AssertionTypeEnum type, const char* expression,
                                   DebugContextReference&& location, win::DWORD lastError,
                                   AssertionArgumentsProvidedEnum argumentsProvided,
                                   std::string&& message);
    InitialAssertionProcessingResults
    InitialProcessingForFailedAssertion(AssertionTypeEnum type, const char* expression,
                                        DebugContextReference& location, win::DWORD lastError,
                                        AssertionArgumentsProvidedEnum argumentsProvided,
                                        const std::string& message);
    FinalAssertionProcessingResults
    ReportAndRequestActionForFailedAssertion(const InitialAssertionProcessingResults& results,
                                             bool flag);
    DefaultsAndOverridesForAssertionAction
    GetDefaultsAndOverridesForAssertionAction(AssertionActionEnum defaultAction, bool firstFlag,
                                              bool secondFlag, bool thirdFlag, bool fourthFlag);
    bool ExecuteFinalActionForFailedAssertion(DebugContextReference& location, win::DWORD lastError,
                                              const std::string& message,
                                              const FinalAssertionProcessingResults& results);

private:
    void setOneTimeApplicationInitializationFlag() noexcept { initializationFlag_ = true; }

    std::uint32_t signature_ = kAlive;
    bool initializationFlag_ = false;
    IPlatformUtilities* platformUtilities_; // kept for the facility; nothing uses it
    IAssertionFacilityHost* host_;
};

} // namespace KelvoAssertion

extern KELVO_API KelvoAssertion::AssertionFacility gGlobalAssertionFacility;

// For callers that cannot use the class.
extern "C" {
// Answers false.
KELVO_API bool IsAssertionFacilityEnabledExternImpl();
// Answers 1 (ignore the condition and continue); neither argument is read.
KELVO_API int DetermineActionForFailedAssertionExternImpl(const void* unused, const char* text);
}
