// The descriptions share of DebugUtilities: the context description (build, process, thread, time,
// computer, system, user, printer and product), the located and full descriptions and the body of
// an exception report. Every piece with a placeholder goes through the safe format path, so a
// formatting fault never escapes and the thread's last-error value is kept.
#include "errors/DebugUtilities.h"

#include "diagnostics/ExecutionContextStack.h"
#include "diagnostics/XUnitTestFacility.h"
#include "errors/DebugContextCopy.h"
#include "errors/LastErrorPreserver.h"
#include "hosting/IPlatformUtilities.h"
#include "hosting/LowLevelUtilities.h"
#include "platform/kernel/CrtTime.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/text/CodePage.h"
#include "text/format/SafeFormatWorker.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"
#include "text/utf8/Checked.h"
#include "values/DriverVersion.h"

#include <chrono>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string_view>

namespace DebugUtilities {
namespace {

// The identifiers that the printer and product lines look up. One added here for a new piece of
// text must also enter the set in doesGetContextDescriptionCareAboutThisContextInfo, or a change
// of it would not count as a change of the description.
constexpr int ECIE_INFO_IP_ADDRESS = 31701;
constexpr int ECIE_INFO_PRINTER_NAME = 31702;
constexpr int ECIE_INFO_PRINTER_CONTROLLER_FAMILY = 31703;
constexpr int ECIE_INFO_PRINTER_PRODUCT_NAME = 31704;
constexpr int ECIE_INFO_PRINTER_MODEL = 31705;
constexpr int ECIE_INFO_RELEASE_DESCRIPTOR = 31707;
constexpr int ECIE_INFO_DRIVER_ARCHITECTURE = 31708;
constexpr int ECIE_INFO_DRIVER_PDL = 31709;
constexpr int ECIE_INFO_IPP_CONNECTION_TYPE = 31710;

constexpr const char* kDescriptionErrorTitle = "Error in DebugUtilities::getContextDescription";

// Formats into a local buffer first and appends afterwards, so the text already in result is
// untouched by a formatting fault. A std::string may be passed straight to %s, which plain printf
// would not allow.
template <class... Args>
void appendFormatted(std::string& result, const char* format, const Args&... args) {
    InternalKelvoCP::FormatStringBuffer<1024> buffer;
    InternalKelvoCP::SafeFormatWorker(buffer, format, args...);
    result.append(buffer.getText());
}

// Each name takes three characters, so the offset divided by 3 is the zero-based month: "Mar" is
// found at 6 and gives 3. Capitals stand only at multiples of 3, so a month name cannot match
// across two neighbours. The argument must be one of the twelve names, since a failed find is not
// handled.
constexpr int monthNumberOf(std::string_view abbreviation) {
    constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    return static_cast<int>(kMonths.find(abbreviation) / 3) + 1;
}

// The build date as year.month.day, from the compiler's "Mmm dd yyyy".
std::string buildDate() {
    // __DATE__ is fixed when this source file is compiled, so a build that does not recompile it
    // keeps the earlier date. A day below 10 is padded with a blank, which counts as 0 tens: "Mar
    // 7 2025" becomes "2025.03.07".
    constexpr std::string_view date = __DATE__;
    const int month = monthNumberOf(date.substr(0, 3));
    const int day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
    std::string text(date.substr(7, 4));
    text += month < 10 ? ".0" : ".";
    text += std::to_string(month);
    text += day < 10 ? ".0" : ".";
    text += std::to_string(day);
    return text;
}

// The build's version text as the wide constant that describes it:
// "<p1>.<p2>.<p3>.<p4>V <yyyy>.<mm>.<dd>".
const std::u16string& buildVersionText() {
    // Built on the first call and shared from then on; the language makes this initialisation of a
    // local static safe when threads race for it.
    static const std::u16string text = [] {
        win::WORD parts[4] = {};
        gkoCurrentBuildDriverVersion.GetWordComponents(parts[0], parts[1], parts[2], parts[3]);
        const std::string ascii = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                                  std::to_string(parts[2]) + "." + std::to_string(parts[3]) + "V " +
                                  buildDate();
        // Widening char by char is correct only because the text is pure ASCII: digits, dots,
        // blanks and a "V".
        return std::u16string(ascii.begin(), ascii.end());
    }();
    return text;
}

// Two levels are needed because # does not expand its operand: the outer macro expands __GNUC__ to
// its number first, and the inner one then quotes that number instead of the macro's name.
#define KELVO_STRINGIFY_VALUE(x) #x
#define KELVO_STRINGIFY(x) KELVO_STRINGIFY_VALUE(x)
// The build toolset: its name with major and minor version, then its full
// version text in parentheses.
#if defined(__clang__)
constexpr const char* kBuildToolIdentification = "clang++ " KELVO_STRINGIFY(
    __clang_major__) "." KELVO_STRINGIFY(__clang_minor__) " (" __clang_version__ ")";
#else
constexpr const char* kBuildToolIdentification =
    "g++ " KELVO_STRINGIFY(__GNUC__) "." KELVO_STRINGIFY(__GNUC_MINOR__) " (" __VERSION__ ")";
#endif
#undef KELVO_STRINGIFY
#undef KELVO_STRINGIFY_VALUE

// The version text in UTF-8 by the strict Windows conversion; when Windows
// refuses, the failure is reported (thrown inside a unit-test scope) and the
// validating converter of the UTF-8 layer takes over.
std::string versionTextInUtf8() {
    const std::u16string& wide = buildVersionText();
    const int count = static_cast<int>(wide.size());
    // With a null output and size 0 this call only measures. The length is passed explicitly, so
    // no terminating NUL is counted and the string below gets exactly the bytes of the text.
    const int size = win::WideCharToMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, wide.data(),
                                              count, nullptr, 0, nullptr, nullptr);
    if (size != 0) {
        std::string text(static_cast<std::size_t>(size), '\0');
        if (win::WideCharToMultiByte(win::CP_UTF8, win::WC_ERR_INVALID_CHARS, wide.data(), count,
                                     text.data(), size, nullptr, nullptr) != 0) {
            return text;
        }
    }
    // Reached when either conversion call returns 0. The error code is read before the message is
    // put together, as later calls could replace it.
    const std::string error = formatLastErrorDisplayString(win::GetLastError(), true) +
                              ": failed ::WideCharToMultiByte()";
    // The throw happens outside any try block of this file, so in a test it leaves through
    // getContextDescription and no description is returned.
    if (gGlobalUnitTestFacility.inUnitTestScope()) {
        throw std::runtime_error("Error converting wchar_t to char *" + std::string(": ") + error);
    }
    std::string text;
    utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(text));
    return text;
}

void appendBuildLine(std::string& result) {
    // The trailing blank in each piece is the separator, giving "Ver: <version> Free x64
    // <toolset>". Pieces without a placeholder are appended directly and need no formatting.
    appendFormatted(result, "Ver: %s ", versionTextInUtf8());
    result += "Free ";
    result += "x64 ";
    result += kBuildToolIdentification;
    result += "\n";
}

void appendProcessLine(std::string& result) {
    const win::DWORD processId = win::GetCurrentProcessId();
    // The same identifier is shown in signed decimal and in hexadecimal: 4660 gives "4660|0x1234".
    appendFormatted(result, "Process: %ld|0x%lx ", static_cast<win::LONG>(processId), processId);
    // The format below puts no blank after this text, so its separation from "Time:" rests on the
    // delimiter the text brings along.
    const char* threadText = LowLevelUtilities::getThisThreadIdAsStringPlusDelimiter();
    appendFormatted(result, "Thread: %ld|0x%s", static_cast<win::LONG>(win::GetCurrentThreadId()),
                    threadText);
    const TickTimePoint now =
        std::chrono::time_point_cast<TickTimePoint::duration>(std::chrono::system_clock::now());
    // A tick is 100 nanoseconds, so 15'000'000 ticks are 1 whole second, and the milliseconds text
    // made from the same time point is "500". Reading the clock once keeps seconds and
    // milliseconds from belonging to different moments.
    const win::time64_t seconds = now.time_since_epoch().count() / 10'000'000;
    // A null result means that the time could not be converted; the time is then left out, but the
    // line is still ended.
    if (const std::tm* local = win::_localtime64(&seconds)) {
        // Copied because the C runtime returns a pointer to a buffer that a later time conversion
        // on this thread may overwrite.
        const std::tm parts = *local;
        appendFormatted(result, "Time: %s %s.%s", getDateAsFormattedString(parts),
                        getTimeAsFormattedString(parts),
                        getMillisecondsFromTimeAsFormattedString(now));
    }
    result += "\n";
}

void appendSystemLine(std::string& result, const IPlatformUtilities& platform) {
    try {
        // All three values are fetched before any is appended, so a failure among them leaves no
        // half-written system text. A failure of the user name afterwards keeps the system text
        // already appended.
        const std::string osName = platform.GetCurrentOSName();
        const win::DWORD osBuild = platform.GetCurrentOSBuild();
        const std::string architecture = platform.GetOsArchitectureName();
        appendFormatted(result, "running %s (build %ld) %s ", osName,
                        static_cast<win::LONG>(osBuild), architecture);
        appendFormatted(result, "User: %s ", platform.GetCurrentUserName());
    } catch (...) {
        // Inside a unit-test scope this report throws out of the handler, so the line end below is
        // not reached; otherwise the description goes on with what it has.
        reportErrorForLowLevelUtilities("Caught exception while trying to get the user name, OS "
                                        "name, build #, and/or architecture!",
                                        kDescriptionErrorTitle);
    }
    result += "\n";
}

// Shown only when the platform resolves the text to something else.
void appendResolvedAddress(std::string& result, const IPlatformUtilities& platform,
                           const std::string& address) {
    try {
        const std::string resolved = platform.GetIpAddressFromIpOrHostName(address);
        // An empty answer or one equal to the address adds nothing, which avoids showing the same
        // text twice.
        if (!resolved.empty() && resolved != address) {
            appendFormatted(result, "(%s) ", resolved);
        }
    } catch (...) {
        // A lookup failure must never replace the report that asked for this
        // description: it is reported like the other platform failures.
        reportErrorForLowLevelUtilities(
            "Caught exception while trying to resolve the printer's IP address or host name!",
            kDescriptionErrorTitle);
    }
}

void appendPrinterLine(std::string& result, const IPlatformUtilities& platform,
                       const ContextInformationLookup& contextInformation) {
    const std::string name = contextInformation(ECIE_INFO_PRINTER_NAME);
    const std::string address = contextInformation(ECIE_INFO_IP_ADDRESS);
    // Without a name and an address the line is left out entirely, its line end included.
    if (name.empty() && address.empty()) {
        return;
    }
    if (!name.empty()) {
        appendFormatted(result, "Printer: %s ", name);
    }
    if (!address.empty()) {
        // The label is needed only when no name precedes the address: name "P" and address "H"
        // give "Printer: P | H ", while "H" alone gives "| Printer IP/Host: H ". Both formats take
        // exactly one text.
        appendFormatted(result, name.empty() ? "| Printer IP/Host: %s " : "| %s ", address);
        appendResolvedAddress(result, platform, address);
    }
    result += "\n";
}

// The format must hold exactly one %s. The value is passed as an argument and not as the format,
// so percent signs in it are not read as placeholders.
void appendIfPresent(std::string& result, const char* format, const std::string& value) {
    if (!value.empty()) {
        appendFormatted(result, format, value);
    }
}

void appendProductLine(std::string& result, const ContextInformationLookup& contextInformation) {
    // Every value is fetched before anything is written, because the decision to leave out the
    // line depends on nearly all of them.
    const std::string product = contextInformation(ECIE_INFO_PRINTER_PRODUCT_NAME);
    const std::string model = contextInformation(ECIE_INFO_PRINTER_MODEL);
    const std::string family = contextInformation(ECIE_INFO_PRINTER_CONTROLLER_FAMILY);
    const std::string descriptor = contextInformation(ECIE_INFO_RELEASE_DESCRIPTOR);
    const std::string architecture = contextInformation(ECIE_INFO_DRIVER_ARCHITECTURE);
    const std::string pdl = contextInformation(ECIE_INFO_DRIVER_PDL);
    const std::string connection = contextInformation(ECIE_INFO_IPP_CONNECTION_TYPE);
    // The connection type alone makes no product line.
    if (product.empty() && family.empty() && model.empty() && descriptor.empty() &&
        architecture.empty() && pdl.empty()) {
        return;
    }
    // Empty values vanish together with their label and brackets: product "P", family "F" and
    // model "M" alone give "Product: P (F) Model: M ". No line end follows, so a caller that
    // continues the text must add one.
    appendIfPresent(result, "Product: %s ", product);
    appendIfPresent(result, "(%s) ", family);
    appendIfPresent(result, "%s ", architecture);
    appendIfPresent(result, "(%s) ", connection);
    appendIfPresent(result, "%s ", pdl);
    // The descriptor is only a substitute for the model; when both are known, it is not shown.
    if (!model.empty()) {
        appendFormatted(result, "Model: %s ", model);
    } else {
        appendIfPresent(result, "Descriptor: %s ", descriptor);
    }
}

void appendLocation(std::string& result, const DebugContextCopy& location) {
    appendFormatted(result, "From: %s\n", location.file());
    appendFormatted(result, "%s()", location.function());
    appendFormatted(result, ".%u\n", location.line());
}

} // namespace

std::string getContextDescription() {
    // Taken first: a thread without its storage fails before anything is built.
    ExecutionContextStack& stack = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
    // Capturing the stack by reference is sound because the lookup is used only during this call,
    // on the thread that owns the stack.
    return getContextDescription(gGlobalPlatformUtilitiesRef, [&stack](int id) {
        return stack.GetContextInformation(id).utf8StdString();
    });
}

std::string getContextDescription(const IPlatformUtilities& platform,
                                  const ContextInformationLookup& contextInformation) {
    // The platform's calls may leave their own last-error values behind.
    const LastErrorPreserver keep;
    // The first three appenders end their lines themselves, while the printer and product lines
    // may be missing, so three to five lines result. The text ends in a line end only when the
    // product line is absent.
    std::string result;
    appendBuildLine(result);
    appendProcessLine(result);
    appendSystemLine(result, platform);
    appendPrinterLine(result, platform, contextInformation);
    appendProductLine(result, contextInformation);
    return result;
}

std::string getContextDescription(const DebugContextCopy& location) {
    std::string result;
    appendLocation(result, location);
    // The context is that of the calling thread at this moment, not one recorded together with the
    // location.
    result += getContextDescription();
    return result;
}

std::string getFullContextDescriptionForDebugging(const DebugContextCopy& location) {
    std::string result;
    // The Try form may return null, and the report then says so in place of the stack. The line
    // end added after the stack's text sets it apart from the "From:" line.
    if (ExecutionContextStack* stack =
            UtilitiesDllPerThreadStorage::TryGetExecutionContextStackForErrorDisplay()) {
        result += stack->GetMultiLineDisplayString(true).utf8StdString();
        result += "\n";
    } else {
        result += "Execution context:\t<unavailable>\n\n";
    }
    result += getContextDescription(location);
    return result;
}

std::string getErrorContextAndMessageDescription(const DebugContextCopy& location,
                                                 win::DWORD lastError, const std::string& whileText,
                                                 std::string&& firstPart,
                                                 std::string&& secondPart) {
    std::string result = getContextDescription(location);
    // Ends the product line, which has no line end of its own; when that line is missing, this
    // leaves a blank line instead.
    result += "\n";
    // Shows the value the caller passed in, not the thread's present one, which may have changed
    // since the error. A code of 5 ends the line with "(5/0x5)", while 0 shows the system text
    // alone.
    appendFormatted(result, "Last err (might be unrelated): %s\n",
                    formatLastErrorDisplayString(lastError, false));
    appendIfPresent(result, "While:\t%s\n", whileText);
    if (ExecutionContextStack* stack =
            UtilitiesDllPerThreadStorage::TryGetExecutionContextStackForErrorDisplay()) {
        result += "\n";
        result += stack->GetMultiLineDisplayString(true).utf8StdString();
    } else {
        result += "Execution context:\t<unavailable>\n";
    }
    // Parts "a" and "b" give "Message> a b", each format bringing its own leading blank, and no
    // line end closes the report. The parts are only read, so the caller's strings keep their
    // contents although they are passed as rvalues.
    if (!firstPart.empty() || !secondPart.empty()) {
        result += "\nMessage>";
        appendIfPresent(result, " %s", firstPart);
        appendIfPresent(result, " %s", secondPart);
    }
    return result;
}

bool doesGetContextDescriptionCareAboutThisContextInfo(int contextInformationId) {
    // Must name the same identifiers that appendPrinterLine and appendProductLine look up. The
    // connection type belongs here too: it makes no product line alone, but its change alters a
    // line that other values have brought about.
    static const std::set<int> kShownIdentifiers{ECIE_INFO_IP_ADDRESS,
                                                 ECIE_INFO_PRINTER_NAME,
                                                 ECIE_INFO_PRINTER_CONTROLLER_FAMILY,
                                                 ECIE_INFO_PRINTER_PRODUCT_NAME,
                                                 ECIE_INFO_PRINTER_MODEL,
                                                 ECIE_INFO_RELEASE_DESCRIPTOR,
                                                 ECIE_INFO_DRIVER_ARCHITECTURE,
                                                 ECIE_INFO_DRIVER_PDL,
                                                 ECIE_INFO_IPP_CONNECTION_TYPE};
    return kShownIdentifiers.contains(contextInformationId);
}

} // namespace DebugUtilities
