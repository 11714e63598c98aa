// Application: version, Kpif name and version, and the description from the
// version resource.
#include "errors/CPException.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "hosting/utilities/KelvoUtilities.h"
#include "platform/resources/VersionInfo.h"
#include "system/os/OperatingSystem.h"
#include "system/user/Application.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads the version resource of the served application for its version, its name and version pair,
// and its description. The description is sought in a fixed order: first in the string table of
// the user's own language and code page, then in one translation picked from the list the resource
// declares. queryText does each lookup and chooseTranslation makes the pick. A missing resource
// gives an empty text, whereas a resource without a usable description throws.
constexpr std::uint64_t kCatchFlags = 8;
// The low ten bits of a language identifier hold the primary language: 0x0407 and 0x0C07 both give
// 0x007, so they count as the same language in two regions.
constexpr win::WORD kPrimaryLanguageMask = 0x03FF;

// One entry of the resource's translation list: two 16-bit values, language first, four bytes
// together.
struct Translation {
    win::WORD language;
    win::WORD codePage;
};

// Being noreturn lets GetCallingApplicationDescription end with this call instead of a return
// statement.
[[noreturn]] void throwApplicationFailure(const char* format, const CXString& path) {
    kelvoThrow<CPExceptionApplicationFailure>(
        KELVO_THROW_SITE("CPExceptionApplicationFailure",
                         "Application::GetCallingApplicationDescription"),
        format, path);
}

[[noreturn]] void throwInvalidPath() {
    kelvoThrow<CPExceptionApplicationFailure>(
        KELVO_THROW_SITE("CPExceptionApplicationFailure",
                         "Application::GetCallingApplicationDescription"),
        "PrintDriver::GetCallingApplicationDescription(): Invalid Application path");
}

// A text value of the block's string table of one translation; false when missing.
bool queryText(const void* block, const Translation& translation, const win::WCHAR* name,
               CXString& text) {
    CXString query;
    // The table is named by eight hexadecimal digits: language 0x0409 and code page 1200 give
    // \StringFileInfo\040904B0\FileDescription.
    query.Format(u"\\StringFileInfo\\%04X%04X\\%s", translation.language, translation.codePage,
                 name);
    void* value = nullptr;
    win::UINT length = 0;
    // On success value points into the block itself, so the text is copied out below and nothing
    // is freed here.
    if (!win::VerQueryValueW(block, query, &value, &length) || value == nullptr) {
        return false;
    }
    // Never read past the units the block gives the value, and stop at its
    // first zero (a text's count may or may not hold its terminating zero).
    text = CXString(static_cast<const win::WCHAR*>(value), static_cast<int>(length));
    text = CXString(static_cast<const win::WCHAR*>(text));
    return true;
}

// The translation to use: the first entry, unless a later one is in the
// user's language, or shares the user's primary language where the first
// entry does not.
Translation chooseTranslation(const unsigned char* entries, win::UINT bytes,
                              win::WORD userLanguage) {
    // Leftover bytes that do not fill an entry are ignored. The caller must pass at least four
    // bytes, because entry 0 is read without a check.
    const std::size_t count = bytes / sizeof(win::DWORD);
    auto entryAt = [&](std::size_t index) {
        Translation entry{};
        // memcpy reads the values without assuming that the entries are aligned.
        std::memcpy(&entry.language, entries + index * 4, 2);
        std::memcpy(&entry.codePage, entries + index * 4 + 2, 2);
        return entry;
    };
    const Translation first = entryAt(0);
    for (std::size_t index = 1; index < count; ++index) {
        const Translation entry = entryAt(index);
        const win::WORD primary = entry.language & kPrimaryLanguageMask;
        // The scan stops at the first entry that qualifies. For user 0x0C07 and the entries
        // 0x0409, 0x0407, the second is taken, since 0x007 is the user's primary language and not
        // the first entry's. Had the first entry been 0x0407, only an exact 0x0C07 could replace
        // it.
        if (entry.language == userLanguage || (primary != (first.language & kPrimaryLanguageMask) &&
                                               primary == (userLanguage & kPrimaryLanguageMask))) {
            return entry;
        }
    }
    return first;
}

} // namespace

CXString Application::GetCallingApplicationOrDllVersionString() {
    OperatingSystem system;
    std::uint64_t version = 0;
    if (!system.GetFileVersion(GetCallingApplicationOrDllPathAndFilename(), version)) {
        return CXString();
    }
    return KelvoUtilities::GetDisplayableFileVersion(version);
}

bool Application::GetApplicationNameAndVersionForKpif(CXString& name, CXString& version) {
    try {
        // Both are cleared first, so no old text survives a failure; if reading the version
        // throws, name already holds its new value.
        name.Empty();
        version.Empty();
        name = GetCallingApplicationFilename();
        version = GetCallingApplicationOrDllVersionString();
        version.Trim();
        return true;
    } catch (const CPException& caught) {
        // Only CPException and types derived from it become a false answer; other exceptions pass
        // to the caller.
        CPException::reportAndProcessCaughtException(
            caught,
            DebugContextReference(__FILE__, __LINE__,
                                  "Application::GetApplicationNameAndVersionForKpif", kCatchFlags),
            "An exception occurred while getting application name or version.");
        return false;
    }
}

CXString Application::GetCallingApplicationDescription(const CXString& path) const {
    if (path.IsEmpty()) {
        throwInvalidPath();
    }
    OperatingSystem system;
    const void* block = system.GetFileVersionBlock(path);
    if (block == nullptr) {
        // The file asked for comes first; the served file is tried only when that one yields no
        // block.
        block = system.GetFileVersionBlock(GetCallingApplicationOrDllPathAndFilename());
    }
    if (block == nullptr) {
        return CXString();
    }
    CXString text;
    if (queryText(block, {system.GetLanguagePage(), system.GetCodePage()}, u"FileDescription",
                  text)) {
        return text;
    }
    void* entries = nullptr;
    win::UINT bytes = 0;
    // The size test guarantees the one whole entry that chooseTranslation reads unconditionally.
    if (!win::VerQueryValueW(block, u"\\VarFileInfo\\Translation", &entries, &bytes) ||
        entries == nullptr || bytes < sizeof(win::DWORD)) {
        throwApplicationFailure(
            "PrintDriver::GetCallingApplicationDescription(): Unable to located a suitable "
            "description for %s",
            path);
    }
    const Translation chosen = chooseTranslation(static_cast<const unsigned char*>(entries), bytes,
                                                 system.GetLanguagePage());
    // The first name present in the chosen translation wins. An entry that exists but is empty
    // also counts as found, since queryText does not test the length.
    for (const win::WCHAR* name : {u"FileDescription", u"ProductName", u"InternalName"}) {
        if (queryText(block, chosen, name, text)) {
            return text;
        }
    }
    throwApplicationFailure("PrintDriver::GetCallingApplicationDescription(): Unable to located a "
                            "suitable description for %s",
                            path);
}

CXString Application::GetCallingApplicationDescription() const {
    // Starts from the host's own path, so under splwow64.exe or rundll32.exe the host itself is
    // described unless it has no version block.
    return GetCallingApplicationDescription(GetCallingApplicationPathAndFilename());
}
