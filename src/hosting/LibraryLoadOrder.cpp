// The one place that builds the library's process-wide objects when the
// library is loaded and tears them down when it is unloaded. Every other
// process-wide object of these layers is constant initialised (constinit) and
// needs no building. It sits with the library host, above every layer whose
// objects it builds, so that it may reach every one of them. In this order:
//
//   load:   the stand-in's state (the runtime's locale categories, the
//           headless desktop's scripted answers); the memory services (the
//           pool manager's lock, then its lists and private heap, then the
//           per-thread storage bookkeeping: list lock, list, pool for new
//           threads, state word, thread slots); CPString's copy of the global
//           locale for white space; UtcTime's time lock; the execution-context
//           name lock; the test-automation lock; the IP address
//           cache and its lock; the runtime configuration
//           (its built-in text and the user's Config.toml applied), to whose
//           logging configuration and process the logging facility is
//           built (its destinations initialised, its processors made);
//   unload: the reverse: the logging facility (liveness word, processors),
//           the runtime configuration, the IP address cache, the closed tick count of
//           test automation (while the registry still works) and its lock,
//           the name lock, the time lock, the white-space
//           locale, per-thread clean-up into one survivor and the bookkeeping, every pool chunk
//           with the private heap, the manager's lock, then the stand-in's
//           state.
//
// The build runs as a load-time constructor of priority 101, before every
// static object of the library is constructed, so any of them may already use
// these objects; the tear-down runs as the matching unload-time destructor,
// after every static object of the library is destroyed (at process exit and
// at dlclose alike).
#include "configuration/RuntimeConfiguration.h"
#include "diagnostics/ExecutionContextEntry.h"
#include "diagnostics/TestAutomationSupport.h"
#include "hosting/IPlatformUtilities.h"
#include "logging/LoggingFacility.h"
#include "platform/machine/DesktopScript.h"
#include "platform/text/CrtLocale.h"
#include "printing/CIPAddress.h"
#include "system/desktop/HotKeyHandler.h"
#include "text/CPStringWhitespace.h"
#include "text/memory/GlobalMemoryPoolManager.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"
#include "values/UtcTime.h"

namespace {

__attribute__((constructor(101))) void buildProcessObjectsAtLoad() {
    win::buildCrtLocaleAtLoad();
    win::machine::buildDesktopScriptAtLoad();
    HotKeyHandler::AddHotKeyAtomAtLoad();
    GlobalMemoryPoolManager::CreateLockAtLoad();
    GlobalMemoryPoolManager::CreateHeapAndListsAtLoad();
    UtilitiesDllPerThreadStorage::BuildBookkeepingAtLoad();
    CPStringWhitespace::copyLocaleAtLoad();
    UtcTime::m_StaticLibCriticalResource.BuildAtLoad();
    ExecutionContextEntry::m_soStringMapResource.BuildAtLoad();
    TestAutomationSupport::BuildAtLoad();
    CIPAddress::BuildCacheAtLoad();
    gRuntimeConfigurationHolder.BuildAtLoad();
    gGlobalLoggingFacility.buildAtLoad(gGlobalPlatformUtilitiesRef,
                                       gGlobalRuntimeConfiguration.getLoggingConfiguration(),
                                       gGlobalRuntimeConfiguration.getProcessContextInfo());
}

__attribute__((destructor(101))) void tearDownProcessObjectsAtUnload() {
    gGlobalLoggingFacility.unloadAtLibraryUnload();
    gRuntimeConfigurationHolder.DestroyAtUnload();
    CIPAddress::DeleteCacheAtUnload();
    TestAutomationSupport::RecordAndDeleteAtUnload();
    ExecutionContextEntry::m_soStringMapResource.DeleteAtUnload();
    UtcTime::m_StaticLibCriticalResource.DeleteAtUnload();
    CPStringWhitespace::releaseLocaleAtUnload();
    UtilitiesDllPerThreadStorage::TearDownBookkeepingAtUnload();
    GlobalMemoryPoolManager::ReleaseAll();
    GlobalMemoryPoolManager::DeleteLockAtUnload();
    win::machine::destroyDesktopScriptAtUnload();
    win::destroyCrtLocaleAtUnload();
}

} // namespace
