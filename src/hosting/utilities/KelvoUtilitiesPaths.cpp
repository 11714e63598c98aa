// The file-name and path pieces of KelvoUtilities. Only the backslash
// separates folders; a double quote marks the end of a quoted path, as in a
// command line ("C:\dir\app.exe" -x).
#include "hosting/utilities/KelvoUtilities.h"

namespace KelvoUtilities {
namespace {

constexpr win::WCHAR kBackslash = u'\\';
constexpr win::WCHAR kQuote = u'"';
constexpr win::WCHAR kDot = u'.';

// Index of the last / first unit equal to ch within the whole length, or -1.
int lastIndexOf(const CXString& text, win::WCHAR ch) {
    for (int i = text.GetLength() - 1; i >= 0; --i) {
        if (text[i] == ch) {
            return i;
        }
    }
    return -1;
}

int firstIndexOf(const CXString& text, win::WCHAR ch, int from = 0) {
    for (int i = from; i < text.GetLength(); ++i) {
        if (text[i] == ch) {
            return i;
        }
    }
    return -1;
}

// The text cut just after its first double quote, the quote kept.
CXString endingAtFirstQuote(const CXString& text) {
    const int quote = firstIndexOf(text, kQuote);
    return quote < 0 ? text : text.Left(quote + 1);
}

} // namespace

CXString getFileNameFromFullPath(const CXString& path) {
    const int last = lastIndexOf(path, kBackslash);
    if (last < 0) {
        return path;
    }
    return endingAtFirstQuote(path.Mid(last + 1));
}

CXString getPathFromFileName(const CXString& path) {
    const int last = lastIndexOf(path, kBackslash);
    if (last < 0) {
        return CXString();
    }
    const int quote = firstIndexOf(path, kQuote);
    if (quote < 0) {
        return path.Left(last + 1);
    }
    return quote > last ? CXString() : path.Mid(quote + 1, last - quote);
}

CXString GetNameWithoutExtension(const CXString& name) {
    const int dot = lastIndexOf(name, kDot);
    return dot < 0 ? name : name.Left(dot);
}

CXString GetExtensionFromFileName(const CXString& name) {
    const int dot = lastIndexOf(name, kDot);
    return dot < 0 ? CXString() : endingAtFirstQuote(name.Mid(dot));
}

CXString GetNameWithoutExtensionOrSpaces(const CXString& name) {
    CXString result = GetNameWithoutExtension(name);
    result.Remove(u' ');
    return result;
}

} // namespace KelvoUtilities
