// Sorts the argument types of the format engine into the families it renders
// alike. The choice is made from the static type at compile time; a type of
// no family does not compile.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

// Declared here so that the families can be told apart; a caller that formats
// one of them has its header, which the rendering needs.
class CPString;
class CXString;
template <class T, class Tag>
class StrictlyTypedIntegral;

namespace InternalKelvoCP {

enum class FormatArgumentFamily {
    NarrowText,    // char const*, char*, char arrays, std::string, CPString
    WideText,      // char16_t const*, char16_t*, char16_t arrays, CXString
    Pointer,       // any other object pointer
    Floating,      // double
    StrictlyTyped, // StrictlyTypedIntegral<unsigned int, Tag>
    Enumeration,   // enumerations held in 32 bits
    Character,     // char, unsigned char, char16_t
    Integer,       // 16-, 32- and 64-bit integers
};

namespace FormatArgumentFamilyDetail {

template <class T>
inline constexpr bool isCharacterArray = false;
template <std::size_t N>
inline constexpr bool isCharacterArray<char[N]> = true;

template <class T>
inline constexpr bool isWideCharacterArray = false;
template <std::size_t N>
inline constexpr bool isWideCharacterArray<char16_t[N]> = true;

template <class T>
inline constexpr bool isNarrowText = std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                                     isCharacterArray<std::remove_const_t<T>> ||
                                     std::is_same_v<T, std::string> || std::is_same_v<T, CPString>;

template <class T>
inline constexpr bool isWideText =
    std::is_same_v<T, const char16_t*> || std::is_same_v<T, char16_t*> ||
    isWideCharacterArray<std::remove_const_t<T>> || std::is_same_v<T, CXString>;

template <class T>
inline constexpr bool isStrictlyTyped = false;
template <class Tag>
inline constexpr bool isStrictlyTyped<StrictlyTypedIntegral<unsigned int, Tag>> = true;

template <class T>
inline constexpr bool isCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, unsigned char> || std::is_same_v<T, char16_t>;

template <class T>
inline constexpr bool isInteger =
    std::is_same_v<T, short> || std::is_same_v<T, unsigned short> || std::is_same_v<T, int> ||
    std::is_same_v<T, unsigned int> || std::is_same_v<T, long> ||
    std::is_same_v<T, unsigned long> || std::is_same_v<T, long long> ||
    std::is_same_v<T, unsigned long long>;

// Object pointers, void pointers among them; not function pointers.
template <class T>
inline constexpr bool isObjectPointer =
    std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>;

template <class>
inline constexpr bool kNoFamily = false;

} // namespace FormatArgumentFamilyDetail

template <class T>
constexpr FormatArgumentFamily formatArgumentFamilyOf() {
    namespace detail = FormatArgumentFamilyDetail;
    using U = std::remove_cv_t<T>;
    if constexpr (detail::isNarrowText<U>) {
        return FormatArgumentFamily::NarrowText;
    } else if constexpr (detail::isWideText<U>) {
        return FormatArgumentFamily::WideText;
    } else if constexpr (detail::isObjectPointer<U>) {
        return FormatArgumentFamily::Pointer;
    } else if constexpr (std::is_same_v<U, double>) {
        return FormatArgumentFamily::Floating;
    } else if constexpr (detail::isStrictlyTyped<U>) {
        return FormatArgumentFamily::StrictlyTyped;
    } else if constexpr (std::is_enum_v<U>) {
        static_assert(sizeof(U) <= 4, "enumerations are formatted as 32-bit values");
        return FormatArgumentFamily::Enumeration;
    } else if constexpr (detail::isCharacter<U>) {
        return FormatArgumentFamily::Character;
    } else if constexpr (detail::isInteger<U>) {
        return FormatArgumentFamily::Integer;
    } else {
        static_assert(detail::kNoFamily<U>, "the format engine does not accept this type");
        return FormatArgumentFamily::Integer;
    }
}

// Numbers the runtime renders under "%d"; every other family is written by the
// engine and then refused (enumerations excepted).
template <class T>
inline constexpr bool isBuiltInIntegralFormatArgument =
    formatArgumentFamilyOf<T>() == FormatArgumentFamily::Character
    || formatArgumentFamilyOf<T>() == FormatArgumentFamily::Integer;

template <class T>
inline constexpr bool
    isTextFormatArgument = formatArgumentFamilyOf<T>() == FormatArgumentFamily::NarrowText
                           || formatArgumentFamilyOf<T>() == FormatArgumentFamily::WideText;

} // namespace InternalKelvoCP
