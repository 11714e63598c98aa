// The conversion, search and replace share of KelvoUtilities.
#include "hosting/utilities/KelvoUtilities.h"

#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/LastErrorPreserver.h"
#include "errors/ReportedThrow.h"
#include "platform/text/CodePage.h"

#include <string>
#include <string_view>

namespace KelvoUtilities {
namespace {

// A result below 1 is a failure and goes back unchanged; otherwise the last
// unit written is made the terminator, as the conversion of the terminator
// already wrote it.
template <class Unit>
int terminated(int result, Unit* buffer) {
    if (result >= 1 && buffer != nullptr) {
        buffer[result - 1] = Unit{0};
    }
    return result;
}

} // namespace

int LegacyWideCharStrToUtf8StrWithFixedSizeBuffer(const win::WCHAR* text, char* buffer,
                                                  int bufferBytes) {
    if (buffer != nullptr && bufferBytes <= 0) {
        return 0;
    }
    const int size = buffer != nullptr ? bufferBytes : 0;
    return terminated(
        win::WideCharToMultiByte(win::CP_UTF8, 0, text, -1, buffer, size, nullptr, nullptr),
        buffer);
}

int LegacyUtf8StrToWideCharStrWithFixedSizeBuffer(const char* text, win::WCHAR* buffer,
                                                  int bufferCharacters) {
    if (buffer != nullptr && bufferCharacters <= 0) {
        return 0;
    }
    const int size = buffer != nullptr ? bufferCharacters : 0;
    return terminated(win::MultiByteToWideChar(win::CP_UTF8, 0, text, -1, buffer, size), buffer);
}

CXString FormatLastErrorDisplayString(win::DWORD error, bool withLabel) {
    const LastErrorPreserver keep;
    return CXString(DebugUtilities::formatLastErrorDisplayString(error, withLabel).c_str());
}

const char* SafeStrStrA(const char* haystack, const char* needle, std::uint64_t limit) {
    if (needle == nullptr || needle[0] == '\0') {
        return haystack;
    }
    if (haystack == nullptr) {
        return nullptr;
    }
    for (std::uint64_t start = 0; start < limit && haystack[start] != '\0'; ++start) {
        std::uint64_t k = 0;
        while (needle[k] != '\0' && start + k < limit && haystack[start + k] == needle[k]) {
            ++k; // a zero byte of the haystack never equals a needle byte
        }
        if (needle[k] == '\0') {
            return haystack + start;
        }
    }
    return nullptr;
}

CXString replaceSubString(const CXString& source, const CXString& find,
                          const CXString& replacement) {
    const std::u16string_view findText(find, static_cast<std::size_t>(find.GetLength()));
    const std::u16string_view replacementText(replacement,
                                              static_cast<std::size_t>(replacement.GetLength()));
    if (findText.empty() || replacementText.find(findText) != std::u16string_view::npos) {
        return source;
    }
    std::u16string text(source, static_cast<std::size_t>(source.GetLength()));
    const bool grows = replacementText.size() > findText.size();
    const std::size_t allowed = text.size();
    std::size_t made = 0;
    // Restarting the search at the beginning finds what a search from just
    // before the last replacement finds: the text in front of it held no
    // occurrence, so a new one must reach into the replacement.
    std::size_t from = 0;
    for (std::size_t at = text.find(findText); at != std::u16string::npos;
         at = text.find(findText, from)) {
        if (grows && ++made > allowed) {
            kelvoThrow<CPExceptionInvalidArgument>(
                KELVO_THROW_SITE("CPExceptionInvalidArgument", "KelvoUtilities::replaceSubString"),
                "replaceSubString(): the replacement keeps re-creating the text searched for; "
                "stopped after %u replacements in a source of %u characters",
                static_cast<unsigned>(made - 1), static_cast<unsigned>(allowed));
        }
        text.replace(at, findText.size(), replacementText);
        from = at >= findText.size() - 1 ? at - (findText.size() - 1) : 0;
    }
    return CXString(text.data(), static_cast<int>(text.size()));
}

win::WCHAR* getCharPtr(const CXString& text) {
    // The caller owns the string exclusively; making its block private keeps a
    // write through the result away from the strings that shared it.
    // The writable subscript makes the block private and writes nothing (on the
    // shared empty block it only names the terminator).
    CXString& own = const_cast<CXString&>(text);
    return &own[0];
}

} // namespace KelvoUtilities
