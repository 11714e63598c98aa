// Application sessions of the global facilities. A client module starts a
// session when it begins its work and ends it when it is done. A start
// brings every facility up to date with the current process contexts
// (rebuilding them all, in the order unit-test facility, runtime
// configuration, logging facility, assertion facility, exception facility,
// when the contexts changed or the caller gives configuration text), then
// tells them all that a session started; the logging facility counts the
// session. An end tells only the logging facility. Every function holds the
// facilities mutex for its whole run; the caller name is not read.
//
// A rebuild closes the logging rebuild gate around the facilities' rebuild,
// so threads that log meanwhile never reach a destroyed logging object, and
// stops the logging background worker after its last pass before anything
// is freed, whichever way it is reached (the internal step included).
// Exceptions of a rebuild step (inside a unit-test scope) reach the caller;
// the session is then not counted and the mutex is released.
#pragma once

#include "CorvaneExport.h"

#include <istream>
#include <string>

namespace LowLevelFacilitiesGlobals {

KELVO_API void startApplicationSessionForGlobalFacilities(const std::string& caller);
// Always rebuilds, the caller's TOML text (or stream) applied after the
// built-in text and the user's file; the description names the source in
// parse reports.
KELVO_API void startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
    const std::string& caller, const std::string& configuration, const std::string& description);
KELVO_API void startApplicationSessionForGlobalFacilitiesWithSpecifiedConfiguration(
    const std::string& caller, std::istream& configuration, const std::string& description);
// Always rebuilds from the standard sources only.
KELVO_API void startApplicationSessionForGlobalFacilitiesAndRestoreOriginalConfiguration(
    const std::string& caller);
KELVO_API void endApplicationSessionForGlobalFacilities(const std::string& caller);
KELVO_API void
endApplicationSessionForGlobalFacilitiesPriorToApplicationExit(const std::string& caller);

// The internal steps the start functions are made of.
KELVO_API void reinitializeGlobalFacilitiesDueToContextChange(const std::string& caller);
KELVO_API void notifyGlobalFacilitiesApplicationSessionStarted(const std::string& caller);

} // namespace LowLevelFacilitiesGlobals
