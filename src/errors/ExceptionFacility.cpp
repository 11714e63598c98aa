/*
 * Turns throws and caught exceptions into log messages, host questions or test failures. A throw
 * notice is formatted, logged if the logging facility accepts it, and outside a unit-test scope
 * handed to the host, whose answer goes back to the throw site. A caught std::exception is
 * described together with its catch site and logged, without asking the host. The reports share
 * formatSafely for their texts, and the logged ones pass loggingAcceptsErrorMessages before
 * writeErrorMessageToLog. Guards for the last-error value stand ahead of the work that could
 * change it.
 */
#include "errors/ExceptionFacility.h"

#include "diagnostics/XUnitTestFacility.h"
#include "errors/CPException.h"
#include "errors/DebugContextCopy.h"
#include "errors/DebugUtilities.h"
#include "errors/LastErrorPreserver.h"
#include "hosting/CorvaneExceptionFacilityHost.h"
#include "hosting/CorvanePlatformUtilities.h"
#include "logging/DebugLoggingCategories.h"
#include "logging/LoggingFacility.h"
#include "text/format/SafeFormatWorker.h"
#include "text/memory/LifetimeSignature.h"

#include <new>
#include <stdexcept>

// constinit makes the compiler reject any initializer that would have to run at start-up, so other
// static initializers can already use the facility.
constinit ExceptionFacility gGlobalExceptionFacility{gCorvanePlatformUtilitiesHolder.platform,
                                                     gCorvaneExceptionFacilityHostHolder.host};

namespace {

// Used both to ask whether a message is accepted and to log it; the two must agree, or the test
// would answer for a different message.
constexpr signed char kErrorVerbosity = -1;
constexpr const char* kBadAllocFollowUp = "\n\nAnother message will follow with more information, "
                                          "unless memory issues prevent it from being displayed.";

// The texts of the reports never fail to format: a fault would leave the
// engine's own failure text in place of the text.
template <class... Args>
std::string formatSafely(const char* format, const Args&... args) {
    InternalKelvoCP::FormatBuffer buffer;
    InternalKelvoCP::SafeFormatWorker(buffer, format, args...);
    return std::string(buffer.getText());
}

// Both tests the logging facility offers before a message is built: the cheap
// one (categories may still grow) and the one with the final categories.
bool loggingAcceptsErrorMessages() {
    return gGlobalLoggingFacility
               .isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
                   kErrorVerbosity, KC_ALL) &&
           gGlobalLoggingFacility.isMessageContextWithCompleteCategoriesAllowed(kErrorVerbosity,
                                                                                KC_ALL);
}

// The site's location with every category set, so that no destination's
// category filter holds an error report back.
DebugContextReference logContextFor(const DebugContextReference& context) {
    // A separate object, so the caller's own categories stay as they are. The constructor does not
    // take isNoexcept, which is why it is carried over by hand.
    DebugContextReference logContext(context.file, context.line, context.function, KC_ALL);
    logContext.isNoexcept = context.isNoexcept;
    return logContext;
}

} // namespace

// "%s" sends the text out unchanged, "%" characters included; the logging
// facility's own work must not disturb the thread's last-error value.
void ExceptionFacility::writeErrorMessageToLog(const DebugContextReference& context,
                                               const std::string& text) {
    LastErrorPreserver keep;
    InternalKelvoCP::FormatBuffer buffer;
    InternalKelvoCP::SafeFormatWorker(buffer, "%s", text);
    gGlobalLoggingFacility.addLogMessageWorker(kErrorVerbosity, logContextFor(context),
                                               std::move(buffer));
}

// Code running during unload reads the signature to tell that the facility is gone.
ExceptionFacility::~ExceptionFacility() {
    storeSignatureOnDestruction(signature_, kDestroyed);
}

bool ExceptionFacility::isInitialized() const noexcept {
    return readSignature(signature_) == kAlive;
}

// Copies all four fields and leaves other unchanged. Both facilities then point to the same
// platform and host, which neither owns, and a destroyed signature is taken over too.
ExceptionFacility& ExceptionFacility::operator=(ExceptionFacility&& other) noexcept {
    signature_ = other.signature_;
    initializationFlag_ = other.initializationFlag_;
    platformUtilities_ = other.platformUtilities_;
    host_ = other.host_;
    return *this;
}

// Repeated calls change nothing; the flag stays set until reinitializeDueToContextChange clears
// it.
void ExceptionFacility::notifyApplicationSessionStarted() noexcept {
    if (!initializationFlag_) {
        setOneTimeApplicationInitializationFlag();
    }
}

void ExceptionFacility::reinitializeDueToContextChange() noexcept {
    signature_ = kAlive;
    initializationFlag_ = false;
}

bool ExceptionFacility::allowForExceptionDebug(const char* exceptionClassName,
                                               const std::string& message,
                                               win::DWORD savedLastError,
                                               DebugContextReference&& context) {
    // Must come first: it puts back the value the throw site saved, not the one found on entry,
    // even if formatting, logging or the host throws.
    SavedLastErrorCode restoreOnEveryWayOut(savedLastError);
    const std::string notice = formatSafely("*Throwing* %s: %s", exceptionClassName, message);
    context.addFlags(KC_ERR);
    // Logging comes before the unit-test check, so tests get the throw notice in the log as well.
    if (loggingAcceptsErrorMessages()) {
        writeErrorMessageToLog(context, notice);
    }
    if (gGlobalUnitTestFacility.inUnitTestScope()) {
        return false;
    }
    const std::string hostText = DebugUtilities::getErrorContextAndMessageDescription(
        DebugContextCopy(context), savedLastError, std::string(), std::string(),
        std::string(notice));
    // hostText is local, so the host may use the pointer only during the call.
    return host_->allowForExceptionDebugOnThrow(exceptionClassName, hostText.c_str());
}

void ExceptionFacility::reportAndProcessCaughtException(const std::exception& caught,
                                                        DebugContextReference&& context,
                                                        const std::string& whileText) {
    // Read before any other work, since this value is both printed in the report and put back at
    // the end.
    LastErrorPreserver entryValue;
    const std::string description = CPException::getExceptionDescription(caught);
    const std::string title = formatSafely("Exception Caught in '%s'", context.function);
    // The cast to a pointer gives null for other types and also matches classes derived from
    // std::bad_alloc. Throwing here skips the logging below, so a test sees the failure only as
    // the std::runtime_error.
    if (dynamic_cast<const std::bad_alloc*>(&caught) != nullptr &&
        gGlobalUnitTestFacility.inUnitTestScope()) {
        throw std::runtime_error(title + ": " + description + kBadAllocFollowUp);
    }
    std::string body = DebugUtilities::getErrorContextAndMessageDescription(
        DebugContextCopy(context), entryValue.value(), whileText, std::string(),
        "\n" + description);
    // Marks the location as that of the handler, so that nobody takes it for the throw site.
    body.insert(0, "Location of catch:\n");
    context.addFlags(KC_ERR);
    // If logging refuses the message, the finished report is dropped and the function simply
    // returns.
    if (loggingAcceptsErrorMessages()) {
        writeErrorMessageToLog(context, formatSafely("%s %s", title, body));
    }
}

void ExceptionFacility::reportAndProcessUnknownCaughtException(DebugContextReference&& context,
                                                               const std::string& whileText) {
    // Outside a unit-test scope nothing is reported, so nothing is built.
    if (!gGlobalUnitTestFacility.inUnitTestScope()) {
        return;
    }
    LastErrorPreserver entryValue;
    const bool withOperation = !whileText.empty();
    // Both optional parts are filled or emptied together: "Load" adds " During operation: Load",
    // an empty whileText adds nothing.
    const std::string message = formatSafely(
        "Caught an exception that is NOT derived from std::exception!%s%s",
        withOperation ? " During operation: " : "", withOperation ? whileText : std::string());
    const std::string contextDescription =
        DebugUtilities::getContextDescription(DebugContextCopy(context));
    throw std::runtime_error(message + ": " + contextDescription);
}
