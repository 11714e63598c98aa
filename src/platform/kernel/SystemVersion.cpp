/*
 * Answers version queries from the machine's version record through two views of it: the kernel's
 * own, and the one adjusted to what the process declares. A query checks its arguments, builds a
 * view, and either copies it into the caller's record or tests it against a wanted one. For such a
 * test, VerSetConditionMask packs a 3-bit condition per field into a mask, and VerifyVersionInfoW
 * reads it back by the same layout.
 */
#include "platform/kernel/SystemVersion.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/WindowsVersion.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace win {
namespace {

// The version a process sees, and the kernel's.
struct VersionView {
    DWORD major;
    DWORD minor;
    DWORD build;
    WORD suiteMask;
    BYTE productType;
};

VersionView kernelView(const machine::WindowsVersionRecord& record) {
    return {record.majorVersion, record.minorVersion, record.buildNumber, record.suiteMask,
            record.productType};
}

// Makes versions comparable as one number: 6.3 is 0x600000003 and 10.0 is 0xA00000000, so the
// major number outweighs any minor.
ULONGLONG packed(DWORD major, DWORD minor) {
    return (ULONGLONG{major} << 32) | minor;
}

// Windows' compatibility rule: on a kernel after 6.2 the process sees the
// version it declares, at least 6.2 and at most the kernel's; the builds of
// 6.2 and 6.3 are those of their releases.
VersionView declaredView(const machine::WindowsVersionRecord& record) {
    VersionView view = kernelView(record);
    const ULONGLONG kernel = packed(record.majorVersion, record.minorVersion);
    // std::clamp needs a lower bound that is not above the upper one; this early return ensures
    // that for the call below.
    if (kernel <= packed(6, 2)) {
        return view;
    }
    // On a 10.0 kernel a declared 5.1 is raised to 6.2, 6.3 stays, and 11.0 is cut to 10.0.
    const ULONGLONG seen = std::clamp(
        packed(record.declaredMajorVersion, record.declaredMinorVersion), packed(6, 2), kernel);
    // A process that sees the kernel's version also keeps its real build number. Suite mask and
    // product type stay the kernel's in either case.
    if (seen != kernel) {
        view.major = static_cast<DWORD>(seen >> 32);
        view.minor = static_cast<DWORD>(seen & 0xFFFFFFFFu);
        view.build = seen == packed(6, 2) ? 9200 : seen == packed(6, 3) ? 9600 : view.build;
    }
    return view;
}

// dwOSVersionInfoSize is left alone; RtlGetVersion reads it again after this call to tell the two
// record sizes apart.
template <class Record>
void fillCommonFields(Record* info, const VersionView& view) noexcept {
    info->dwMajorVersion = view.major;
    info->dwMinorVersion = view.minor;
    info->dwBuildNumber = view.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    // No service pack: the text is empty.
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), u'\0');
}

void fillExtendedFields(OSVERSIONINFOEXW* info, const VersionView& view) noexcept {
    info->wServicePackMajor = 0;
    info->wServicePackMinor = 0;
    info->wSuiteMask = view.suiteMask;
    info->wProductType = view.productType;
    info->wReserved = 0;
}

template <class Record>
bool checkRecord(Record* info) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetVersionExW)) {
        return false;
    }
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (info->dwOSVersionInfoSize != sizeof(Record)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

// Finds the bit position of field and reads the three bits kept for it: VER_BUILDNUMBER, 0x04, has
// index 2 and so bits 6 to 8. field must not be zero, since the loop ends only on reaching a set
// bit.
BYTE conditionOf(ULONGLONG conditionMask, DWORD field) {
    int index = 0;
    while ((field >> index) != 1) {
        ++index;
    }
    return static_cast<BYTE>((conditionMask >> (3 * index)) & 0x7);
}

bool compares(ULONGLONG have, ULONGLONG want, BYTE condition) {
    switch (condition) {
    case VER_EQUAL:
        return have == want;
    case VER_GREATER:
        return have > want;
    case VER_GREATER_EQUAL:
        return have >= want;
    case VER_LESS:
        return have < want;
    case VER_LESS_EQUAL:
        return have <= want;
    // VER_AND and VER_OR land here: for a number they are not met, whatever its value.
    default:
        return false;
    }
}

struct Request {
    // Refers to the caller's record, so a Request must not outlive the call that built it.
    const OSVERSIONINFOEXW& wanted;
    DWORD typeMask;
    ULONGLONG conditionMask;
};

// Major, minor and service-pack numbers form one number, most significant
// first, compared under the condition of the most significant field named.
bool versionSatisfies(const Request& request, const VersionView& view) {
    // The order here sets the significance and is not that of the bits: VER_MINORVERSION is 0x01,
    // VER_MAJORVERSION 0x02. The service pack is 0, as fillExtendedFields reports it.
    const std::array<std::pair<DWORD, std::pair<DWORD, DWORD>>, 4> fields = {{
        {VER_MAJORVERSION, {view.major, request.wanted.dwMajorVersion}},
        {VER_MINORVERSION, {view.minor, request.wanted.dwMinorVersion}},
        {VER_SERVICEPACKMAJOR, {0, request.wanted.wServicePackMajor}},
        {VER_SERVICEPACKMINOR, {0, request.wanted.wServicePackMinor}},
    }};
    BYTE condition = 0;
    for (const auto& [field, values] : fields) {
        if ((request.typeMask & field) == 0) {
            continue;
        }
        // The first named field sets the condition and those of later fields are ignored. 0 can
        // mean "none yet" because conditionsComplete has already turned away named fields without
        // a condition; if it is still 0 after the loop, no version field was named and the test
        // passes.
        condition = condition != 0 ? condition : conditionOf(request.conditionMask, field);
        // The first difference decides: 10.0 against a wanted 6.3 under VER_GREATER_EQUAL compares
        // 10 with 6 and never looks at the minor numbers. With all fields equal, VER_GREATER and
        // VER_LESS fail.
        if (values.first != values.second) {
            return compares(values.first, values.second, condition);
        }
    }
    // Every named field equal.
    return condition == 0 || compares(0, 0, condition);
}

bool suiteSatisfies(WORD have, WORD want, BYTE condition) {
    // With have 0x0110 and want 0x0012, VER_OR holds through 0x0010, while VER_AND fails for lack
    // of 0x0002.
    if (condition == VER_OR) {
        return want == 0 || (have & want) != 0;
    }
    return (have & want) == want; // VER_AND, and Windows' reading of any other condition
}

bool satisfies(const Request& request, const VersionView& view) {
    const DWORD mask = request.typeMask;
    const OSVERSIONINFOEXW& wanted = request.wanted;
    if (!versionSatisfies(request, view)) {
        return false;
    }
    if ((mask & VER_BUILDNUMBER) != 0 &&
        !compares(view.build, wanted.dwBuildNumber,
                  conditionOf(request.conditionMask, VER_BUILDNUMBER))) {
        return false;
    }
    if ((mask & VER_PLATFORMID) != 0 &&
        !compares(VER_PLATFORM_WIN32_NT, wanted.dwPlatformId,
                  conditionOf(request.conditionMask, VER_PLATFORMID))) {
        return false;
    }
    if ((mask & VER_PRODUCT_TYPE) != 0 &&
        !compares(view.productType, wanted.wProductType,
                  conditionOf(request.conditionMask, VER_PRODUCT_TYPE))) {
        return false;
    }
    return (mask & VER_SUITENAME) == 0 ||
           suiteSatisfies(view.suiteMask, wanted.wSuiteMask,
                          conditionOf(request.conditionMask, VER_SUITENAME));
}

// Every named field needs a condition.
bool conditionsComplete(DWORD typeMask, ULONGLONG conditionMask) {
    // Walks the eight bits 0x01 to 0x80; higher bits in typeMask are neither checked here nor
    // compared later.
    for (DWORD field = 1; field <= VER_PRODUCT_TYPE; field <<= 1) {
        if ((typeMask & field) != 0 && conditionOf(conditionMask, field) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) noexcept {
    if (!checkRecord(info)) {
        return FALSE;
    }
    fillCommonFields(info, declaredView(machine::windowsVersion()));
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOEXW* info) noexcept {
    if (!checkRecord(info)) {
        return FALSE;
    }
    const VersionView view = declaredView(machine::windowsVersion());
    fillCommonFields(info, view);
    fillExtendedFields(info, view);
    return TRUE;
}

NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info) noexcept {
    // The injected value is itself the status returned; 0 means that none was injected.
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::RtlGetVersion);
        injected != 0) {
        return static_cast<NTSTATUS>(injected);
    }
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOW) &&
                            info->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOEXW))) {
        return STATUS_INVALID_PARAMETER;
    }
    const VersionView view = kernelView(machine::windowsVersion());
    fillCommonFields(info, view);
    if (info->dwOSVersionInfoSize == sizeof(RTL_OSVERSIONINFOEXW)) {
        // The caller passed an extended record through the plain pointer type.
        fillExtendedFields(reinterpret_cast<RTL_OSVERSIONINFOEXW*>(info), view);
    }
    return STATUS_SUCCESS;
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) noexcept {
    if (condition == 0) {
        return conditionMask;
    }
    for (int index = 0; index < 8; ++index) {
        if ((typeMask & (1u << index)) != 0) {
            // The old condition is cleared first, since OR alone would blend VER_EQUAL (1) and
            // VER_LESS (4) into VER_LESS_EQUAL (5). VER_GREATER_EQUAL for VER_BUILDNUMBER sets 3
            // << 6 = 0xC0.
            conditionMask &= ~(ULONGLONG{0x7} << (3 * index));
            conditionMask |= ULONGLONG{condition & 0x7u} << (3 * index);
        }
    }
    return conditionMask;
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::VerifyVersionInfoW)) {
        return FALSE;
    }
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (typeMask == 0 || conditionMask == 0 || !conditionsComplete(typeMask, conditionMask)) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    const Request request{*info, typeMask, conditionMask};
    if (!satisfies(request, declaredView(machine::windowsVersion()))) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

} // namespace win
