// CXString formatting: printf-style with a length estimate that sizes the
// buffer once, and the system message formatter with inserts.
#include "text/CXString.h"

#include "errors/DebugUtilities.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/text/CrtLocaleClassic.h"
#include "platform/text/SystemMessages.h"
#include "platform/text/WideCrt.h"
#include "platform/text/WideFormatDirective.h"
#include "platform/text/WidePrintf.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

using win::wideformat::Argument;
using win::wideformat::Directive;

// The resolved width and precision of a directive ('*' arguments applied).
struct Layout {
    long long width;
    long long precision; // 0 when absent, as the estimate counts it
    // Tells an explicit precision of 0 from an absent one, which the precision field alone cannot.
    bool hasPrecision;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
long long floatLength(const char* directive, double value) {
    // With a null target and size 0 the call only reports the length; an error, reported as a
    // negative number, counts as 0.
    return std::max(win::classicSnprintf(nullptr, 0, directive, value), 0);
}

long long floatLength(int width, int precision, double value) {
    return std::max(win::classicSnprintf(nullptr, 0, "%*.*f", width, precision, value), 0);
}
#pragma GCC diagnostic pop

// The exact length of a floating-point conversion, so that the estimate stays
// an upper bound where its fixed figures fall short (very long precisions).
long long exactFloatLength(const Directive& d, const Layout& layout, double value) {
    const int precision = layout.hasPrecision ? static_cast<int>(layout.precision) : -1;
    const std::string directive = win::wideformat::narrowFloatSpecification(d, precision);
    // The resolved width is not passed to the specification builder, so it is applied here as a
    // minimum.
    return std::max(floatLength(directive.c_str(), value), layout.width);
}

// Strings and characters: their count, capped by a precision, raised by the width.
long long textItem(long long count, const Layout& layout) {
    // A precision of 0 does not cap, which can only make the estimate larger. For "%5.2s" and
    // "hello" the count goes from 5 to 2, then up to the width 5.
    if (layout.precision != 0) {
        count = std::min(count, layout.precision);
    }
    return std::max(count, layout.width);
}

long long narrowTextCount(const char* text) {
    return text == nullptr ? 6 : std::max<long long>(1, static_cast<long long>(std::strlen(text)));
}

long long wideTextCount(const win::WCHAR* text) {
    return text == nullptr ? 6 : std::max<long long>(1, static_cast<long long>(win::wcslen(text)));
}

} // namespace

void CXString::Format(const win::WCHAR* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

void CXString::FormatV(const win::WCHAR* format, std::va_list arguments) {
    if (format == nullptr) {
        format = u"";
    }
    bool usesOwnText = liesInside(format);
    std::va_list counting;
    // The estimate consumes an argument list, and the formatter needs the original from its start,
    // hence the copy.
    va_copy(counting, arguments);
    const long long estimate = EstimateFormattedLength(format, counting, usesOwnText);
    va_end(counting);
    usesOwnText = usesOwnText && !IsEmpty();

    // The capacity is at least the current length, so a text of 10 units with an estimate of 3
    // asks for 10.
    const int capacity =
        static_cast<int>(std::min<long long>(std::max<long long>(estimate, GetLength()), INT_MAX));
    if (capacity == 0) {
        AssignCopy(0, nullptr); // nothing can come out: the empty text
        return;
    }
    // The old text must stay readable while it is formatted from: the result
    // goes to a new block.
    CXString fresh;
    CXString& target = usesOwnText ? fresh : *this;
    win::WCHAR* buffer = target.GetBuffer(capacity);
    // The size counts the terminator, and the block may be larger than was asked for. Output
    // beyond it is cut off, which is why the estimate has to be an upper bound.
    win::StringCchVPrintfW(buffer, static_cast<std::size_t>(target.GetAllocLength()) + 1, format,
                           arguments);
    target.ReleaseBuffer();
    if (!usesOwnText) {
        return;
    }
    // The result can simply be swapped in unless the old block is locked; then its units are
    // copied over.
    if (GetData()->nRefs.load(std::memory_order_relaxed) < 0) {
        AssignCopy(fresh.GetLength(), fresh.m_pchData); // a locked buffer stays in place
    } else {
        swap(fresh);
    }
}

// Walks the format as the formatter will and adds up an upper bound in units. Each argument must
// be read with the type and in the order that the formatter uses, or all later reads go wrong. The
// flag usesOwnText is only ever raised, when a wide string argument points into this block.
long long CXString::EstimateFormattedLength(const win::WCHAR* format, std::va_list arguments,
                                            bool& usesOwnText) const {
    long long total = 0;
    const win::WCHAR* p = format;
    while (*p != 0) {
        if (*p != u'%' || p[1] == u'%') {
            ++total;
            p += *p == u'%' ? 2 : 1;
            continue;
        }
        Directive d;
        p = win::wideformat::parseDirective(p + 1, d);
        const Argument argument = win::wideformat::argumentOf(d);
        if (argument == Argument::Invalid) {
            break; // the formatter refuses the whole format; read no further arguments
        }
        total += 2LL * d.alternateCount;
        Layout layout{d.width, d.precision, d.hasPrecision};
        if (d.widthFromArgument) {
            // A negative width argument means left alignment, so its magnitude counts. Widening
            // before abs matters because the lowest int has no positive counterpart in int.
            layout.width = std::abs(static_cast<long long>(va_arg(arguments, int)));
        }
        if (d.precisionFromArgument) {
            const int precision = va_arg(arguments, int);
            // A negative precision argument counts as no precision, as in C.
            layout.precision = std::max(precision, 0);
            layout.hasPrecision = precision >= 0;
        }
        const long long widthAndPrecision = layout.width + layout.precision;
        switch (d.conversion) {
        case u'%':
            total += 1;
            break;
        case u'c':
        case u'C':
            // A character arrives promoted to int, so it has to be read as one.
            va_arg(arguments, int);
            total += textItem(2, layout);
            break;
        case u's':
        case u'S': {
            const void* text = va_arg(arguments, const void*);
            if (win::wideformat::takesNarrowText(d)) {
                total += textItem(narrowTextCount(static_cast<const char*>(text)), layout);
            } else {
                const auto* wide = static_cast<const win::WCHAR*>(text);
                usesOwnText = usesOwnText || liesInside(wide);
                total += textItem(wideTextCount(wide), layout);
            }
            break;
        }
        case u'p':
            va_arg(arguments, const void*);
            total += std::max(widthAndPrecision, 32LL);
            break;
        case u'n':
            // Adds no units, but its pointer must be read to keep the following arguments in step.
            va_arg(arguments, void*);
            break;
        case u'f': {
            const double value = va_arg(arguments, double);
            // The cap leaves room for adding 6 within int. For "%.2f" and 1.5 the scratch
            // precision is 8, giving "1.50000000" with 10 units, against 4 for the exact text.
            const int scratchPrecision =
                static_cast<int>(std::min(layout.precision, INT_MAX - 6LL)) + 6;
            const long long scratch =
                floatLength(static_cast<int>(layout.width), scratchPrecision, value);
            total += std::max(scratch, exactFloatLength(d, layout, value));
            break;
        }
        default:
            if (argument == Argument::Double) {
                const double value = va_arg(arguments, double);
                // The exact length takes over when it exceeds both the sum and the floor of 128.
                total += std::max(std::max(widthAndPrecision, 128LL),
                                  exactFloatLength(d, layout, value));
            } else {
                // A sign or base marker and up to 22 digits, beyond the precision.
                argument == Argument::Int64 ? static_cast<void>(va_arg(arguments, long long))
                                            : static_cast<void>(va_arg(arguments, int));
                // For "%.40d" the last term gives 64 and wins; a plain "%d" gets the floor of 32.
                total += std::max({widthAndPrecision, 32LL, layout.width, layout.precision + 24});
            }
            break;
        }
    }
    return total;
}

void CXString::FormatMessageW(const win::WCHAR* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    win::WCHAR* message = nullptr;
    // With the allocate flag the API stores a new buffer's address in message, which is why a
    // pointer to the pointer is passed. Inserts are written as %1, %2 and so on, not as printf
    // directives.
    const win::DWORD length =
        win::FormatMessageW(win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_FROM_STRING,
                            format, 0, 0, reinterpret_cast<win::LPWSTR>(&message), 0, &arguments);
    va_end(arguments);
    if (length == 0 || message == nullptr) {
        win::HeapFree(win::GetProcessHeap(), 0, message);
        // The thrown object is a const char*, so a handler for std::exception does not catch it.
        throw "CXString::FormatMessage(LPCTSTR...): Failed call to FormatMessage() API!\r\n";
    }
    try {
        // The copy may throw, so the handler frees the message before passing the exception on.
        AssignCopy(static_cast<int>(length), message);
    } catch (...) {
        win::HeapFree(win::GetProcessHeap(), 0, message);
        throw;
    }
    win::HeapFree(win::GetProcessHeap(), 0, message);
}

CXString CXString::FormatLastErrorDisplayString() {
    // The error code is read before the formatting call can change it. The temporary result lives
    // until the end of the full expression, so its c_str() stays valid while the new text is
    // constructed.
    return CXString(
        DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true).c_str());
}
