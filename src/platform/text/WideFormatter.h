// The formatter behind the stand-in's wide printf functions: it renders a
// format of the Windows wide dialect (see WideFormatDirective.h) into a sink,
// taking the arguments from a source (a va_list, or the argument slots of a
// message insert). Narrow text arguments are UTF-8.
//
// A format with a conversion it does not know, with a length that does not
// fit its conversion, or with %n (which would store through an argument) is
// refused as a whole.
#pragma once

#include "platform/WinTypes.h"
#include "platform/text/WideFormatDirective.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win::wideformat {

// Where formatted units go.
class WideSink {
public:
    virtual ~WideSink() = default;
    virtual void write(const WCHAR* units, std::size_t count) = 0;
    // True once nothing more is kept; lets long paddings stop early.
    virtual bool full() const noexcept { return false; }

    void put(WCHAR unit) { write(&unit, 1); }
    void putRepeated(WCHAR unit, std::size_t count);
    void putAscii(const char* text, std::size_t count);
};

// A caller's buffer of capacity units (the terminator's slot not included).
class BoundedSink final : public WideSink {
public:
    BoundedSink(WCHAR* target, std::size_t capacity) noexcept
        : target_(target), capacity_(capacity) {}
    void write(const WCHAR* units, std::size_t count) override;
    bool full() const noexcept override { return truncated_; }
    std::size_t size() const noexcept { return size_; }
    bool truncated() const noexcept { return truncated_; }

private:
    WCHAR* target_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool truncated_ = false;
};

class StringSink final : public WideSink {
public:
    explicit StringSink(std::u16string& target) noexcept : target_(target) {}
    void write(const WCHAR* units, std::size_t count) override { target_.append(units, count); }

private:
    std::u16string& target_;
};

// Arguments read from a va_list (a copy; the caller's list is not advanced).
class VaListArguments {
public:
    explicit VaListArguments(std::va_list source) noexcept { va_copy(list_, source); }
    ~VaListArguments() { va_end(list_); }
    VaListArguments(const VaListArguments&) = delete;
    VaListArguments& operator=(const VaListArguments&) = delete;

    int nextInt() noexcept { return va_arg(list_, int); }
    long long nextInt64() noexcept { return va_arg(list_, long long); }
    double nextDouble() noexcept { return va_arg(list_, double); }
    const void* nextPointer() noexcept { return va_arg(list_, const void*); }

private:
    std::va_list list_;
};

// Arguments read from pointer-sized slots starting at a given one; a slot
// beyond the last reads as 0. Floating-point values are not available.
class SlotArguments {
public:
    SlotArguments(const std::vector<std::uint64_t>& slots, std::size_t first) noexcept
        : slots_(slots), next_(first) {}

    int nextInt() noexcept { return static_cast<int>(static_cast<std::uint32_t>(take())); }
    long long nextInt64() noexcept { return static_cast<long long>(take()); }
    double nextDouble() noexcept { return 0.0; }
    const void* nextPointer() noexcept {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(take()));
    }
    static constexpr bool kHasFloatingPoint = false;

private:
    std::uint64_t take() noexcept { return next_ < slots_.size() ? slots_[next_++] : 0; }
    const std::vector<std::uint64_t>& slots_;
    std::size_t next_;
};

enum class Outcome { Complete, Refused };

// The resolved layout of one field: width and precision with the values of
// any '*' arguments applied.
struct Field {
    bool leftAlign;
    int width;
    bool hasPrecision;
    int precision;
};

Outcome formatInteger(const Directive& d, const Field& field, std::uint64_t magnitude,
                      bool negative, WideSink& out);
Outcome formatWideCharacter(const Field& field, WCHAR unit, bool zeroPad, WideSink& out);
Outcome formatNarrowCharacter(const Field& field, char byte, bool zeroPad, WideSink& out);
Outcome formatWideText(const Field& field, const WCHAR* text, bool zeroPad, WideSink& out);
Outcome formatNarrowText(const Field& field, const char* text, bool zeroPad, WideSink& out);
Outcome formatPointer(const Directive& d, const Field& field, const void* pointer, WideSink& out);
Outcome formatFloat(const Directive& d, const Field& field, double value, WideSink& out);

namespace detail {

template <class Arguments>
Field resolveField(const Directive& d, Arguments& args) {
    Field field{d.leftAlign, d.width, d.hasPrecision, d.precision};
    if (d.widthFromArgument) {
        const int width = args.nextInt();
        if (width < 0) {
            field.leftAlign = true; // a negative width is a '-' flag and its magnitude
            field.width = width == INT_MIN ? INT_MAX : -width;
        } else {
            field.width = width;
        }
    }
    if (d.precisionFromArgument) {
        field.precision = args.nextInt();
        field.hasPrecision = field.precision >= 0; // negative: as if omitted
    }
    return field;
}

template <class Arguments>
Outcome formatIntegerArgument(const Directive& d, const Field& field, Arguments& args,
                              WideSink& out) {
    const bool isSigned = d.conversion == u'd' || d.conversion == u'i';
    long long value = argumentOf(d) == Argument::Int64 ? args.nextInt64() : args.nextInt();
    if (d.length == Length::Hh) {
        value = isSigned ? static_cast<signed char>(value) : static_cast<unsigned char>(value);
    } else if (d.length == Length::H) {
        value = isSigned ? static_cast<short>(value) : static_cast<unsigned short>(value);
    } else if (argumentOf(d) == Argument::Int32 && isSigned) {
        value = static_cast<int>(value);
    } else if (argumentOf(d) == Argument::Int32) {
        value = static_cast<unsigned int>(value);
    }
    const bool negative = isSigned && value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return formatInteger(d, field, magnitude, negative, out);
}

template <class Arguments>
Outcome formatDirective(const Directive& d, Arguments& args, WideSink& out) {
    if (d.conversion == u'%') {
        out.put(u'%');
        return Outcome::Complete;
    }
    const Argument argument = argumentOf(d);
    if (argument == Argument::Invalid || d.conversion == u'n') {
        return Outcome::Refused;
    }
    if constexpr (requires { Arguments::kHasFloatingPoint; }) {
        if (argument == Argument::Double) {
            return Outcome::Refused;
        }
    }
    const Field field = resolveField(d, args);
    switch (d.conversion) {
    case u'c':
    case u'C':
        return takesNarrowText(d)
                   ? formatNarrowCharacter(field, static_cast<char>(args.nextInt()), d.zeroPad, out)
                   : formatWideCharacter(field, static_cast<WCHAR>(args.nextInt()), d.zeroPad, out);
    case u's':
    case u'S':
        return takesNarrowText(d)
                   ? formatNarrowText(field, static_cast<const char*>(args.nextPointer()),
                                      d.zeroPad, out)
                   : formatWideText(field, static_cast<const WCHAR*>(args.nextPointer()), d.zeroPad,
                                    out);
    case u'p':
        return formatPointer(d, field, args.nextPointer(), out);
    default:
        break;
    }
    if (argument == Argument::Double) {
        return formatFloat(d, field, args.nextDouble(), out);
    }
    return formatIntegerArgument(d, field, args, out);
}

} // namespace detail

template <class Arguments>
Outcome formatWide(const WCHAR* format, Arguments& args, WideSink& out) {
    while (*format != 0) {
        if (*format != u'%') {
            const WCHAR* run = format;
            while (*format != 0 && *format != u'%') {
                ++format;
            }
            out.write(run, static_cast<std::size_t>(format - run));
            continue;
        }
        Directive directive;
        format = parseDirective(format + 1, directive);
        if (detail::formatDirective(directive, args, out) == Outcome::Refused) {
            return Outcome::Refused;
        }
    }
    return Outcome::Complete;
}

} // namespace win::wideformat
