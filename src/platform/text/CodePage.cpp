/*
 * Converts text between a code page and UTF-16 in both directions. The two public functions follow
 * the same path: an injected failure is taken first, then the arguments are checked, the code page
 * is resolved, the flags are checked against that page, and the input length is settled. The
 * converter of the page does the work, and answer turns its outcome into a count or into 0 with a
 * last-error value. Flags can be judged only after the page is resolved, because CP_ACP may mean
 * either page.
 */
#include "platform/text/CodePage.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/RegistryFacts.h"
#include "platform/text/CodePageUtf8.h"
#include "platform/text/CodePageWindows1252.h"

#include <climits>
#include <cstring>
#include <string>

namespace win {
namespace {

using codepage::ConversionOutcome;
using codepage::ConversionResult;

// Returns 0 so that a caller can set the error and leave in one statement.
int fail(DWORD error) noexcept {
    SetLastError(error);
    return 0;
}

// Turns a conversion's outcome into the Windows answer: the count, or 0 with
// the last-error value that says why.
int answer(const ConversionResult& result) noexcept {
    switch (result.outcome) {
    case ConversionOutcome::Converted:
        // No caller can pass a buffer larger than INT_MAX, so such a result
        // cannot be delivered.
        return result.count > INT_MAX ? fail(ERROR_INSUFFICIENT_BUFFER)
                                      : static_cast<int>(result.count);
    case ConversionOutcome::InvalidInput:
        return fail(ERROR_NO_UNICODE_TRANSLATION);
    case ConversionOutcome::BufferTooSmall:
        // Leaves the switch for the shared return below, which also covers an outcome outside the
        // listed values.
        break;
    }
    return fail(ERROR_INSUFFICIENT_BUFFER);
}

// The machine's ANSI code page from its registry ("ACP"): UTF-8 when it says
// 65001, else the one ANSI page the stand-in has.
UINT ansiCodePage() noexcept {
    // The registry is read on each call, so a changed value takes effect at the next conversion
    // that asks for CP_ACP. A value that cannot be read, or is any text but "65001", gives 1252.
    std::u16string text;
    if (registry::readFactText(registry::FactHive::LocalMachine, registry::kCodePageKey, u"ACP",
                               text) &&
        text == u"65001") {
        return CP_UTF8;
    }
    return kAnsiCodePage;
}

// 0 for a code page the stand-in does not have.
UINT resolveCodePage(UINT codePage) noexcept {
    if (codePage == CP_ACP) {
        return ansiCodePage();
    }
    // An explicit 1252 stays 1252 even when the registry makes UTF-8 the ANSI page; only CP_ACP
    // follows the registry.
    if (codePage == kAnsiCodePage) {
        return kAnsiCodePage;
    }
    return codePage == CP_UTF8 ? CP_UTF8 : 0;
}

// Compares the start addresses alone. A null output is let through, as a size query may pass one.
bool sameBuffer(const void* input, const void* output) noexcept {
    return output != nullptr && input == output;
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount) {
    // Taken before the arguments are looked at, so an injected error wins over one the arguments
    // would cause.
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::MultiByteToWideChar);
        injected != 0) {
        return fail(injected);
    }
    if (multiByte == nullptr || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 ||
        (wideCount > 0 && wide == nullptr) || sameBuffer(multiByte, wide)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const UINT page = resolveCodePage(codePage);
    if (page == 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // With flags 0x9 (MB_PRECOMPOSED and MB_ERR_INVALID_CHARS) Windows-1252 leaves no bit over,
    // while UTF-8 leaves 0x1 and the call fails.
    const DWORD allowed =
        page == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
    if ((flags & ~allowed) != 0) {
        return fail(ERROR_INVALID_FLAGS);
    }
    // For -1 the terminating zero is part of the input, so "ab" has size 3 and the count returned
    // includes the terminator. With an explicit count no terminator is looked for or added.
    const std::size_t size = multiByteCount == -1 ? std::strlen(multiByte) + 1
                                                  : static_cast<std::size_t>(multiByteCount);
    if (page == CP_UTF8) {
        return answer(codepage::Utf8CodePage::toWide(
            multiByte, size, (flags & MB_ERR_INVALID_CHARS) != 0, wide, wideCount));
    }
    return answer(codepage::Windows1252CodePage::toWide(multiByte, size, wide, wideCount));
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (const DWORD injected =
            machine::takeInjectedFailure(machine::FaultPoint::WideCharToMultiByte);
        injected != 0) {
        return fail(injected);
    }
    if (wide == nullptr || wideCount == 0 || wideCount < -1 || multiByteCount < 0 ||
        (multiByteCount > 0 && multiByte == nullptr) || sameBuffer(wide, multiByte)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const UINT page = resolveCodePage(codePage);
    if (page == 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // Counted in UTF-16 units, not characters: a surrogate pair adds 2.
    const std::size_t size = wideCount == -1 ? std::char_traits<char16_t>::length(wide) + 1
                                             : static_cast<std::size_t>(wideCount);
    if (page == CP_UTF8) {
        // Flags are checked before the default-character arguments, so a call wrong in both
        // reports ERROR_INVALID_FLAGS.
        if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
            return fail(ERROR_INVALID_FLAGS);
        }
        if (defaultChar != nullptr || usedDefaultChar != nullptr) {
            return fail(ERROR_INVALID_PARAMETER);
        }
        return answer(codepage::Utf8CodePage::fromWide(
            wide, size, (flags & WC_ERR_INVALID_CHARS) != 0, multiByte, multiByteCount));
    }
    if ((flags & ~WC_NO_BEST_FIT_CHARS) != 0) {
        return fail(ERROR_INVALID_FLAGS);
    }
    // Collected in a local because the caller's pointer may be null.
    bool usedDefault = false;
    const ConversionResult result = codepage::Windows1252CodePage::fromWide(
        wide, size,
        defaultChar != nullptr ? *defaultChar : codepage::Windows1252CodePage::kDefaultCharacter,
        usedDefault, multiByte, multiByteCount);
    // On failure the caller's variable keeps its old value, so it means something only after a
    // nonzero return.
    if (usedDefaultChar != nullptr && result.outcome == ConversionOutcome::Converted) {
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    }
    return answer(result);
}

} // namespace win
