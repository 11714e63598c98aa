// A value with a present flag: the library's optional strings and options.
// Reading the value of an empty one throws std::runtime_error naming its type.
#pragma once

#include "CorvaneExport.h"

#include <concepts>
#include <string>
#include <typeinfo>
#include <utility>

namespace XOptionalDetail {
// "Value is not present for this XOptional<...>".
[[noreturn]] KELVO_API void throwValueNotPresent(const std::type_info& optionalType);
} // namespace XOptionalDetail

template <class T>
class XOptional {
public:
    XOptional() = default;
    explicit XOptional(const T& value) : present_(true), value_(value) {}
    explicit XOptional(T&& value) : present_(true), value_(std::move(value)) {}

    bool isPresent() const noexcept { return present_; }

    const T& getValue() const {
        throwUnlessPresent();
        return value_;
    }
    T& getValue() {
        throwUnlessPresent();
        return value_;
    }

    void setValue(T value) {
        value_ = std::move(value);
        present_ = true;
    }

    // Both present: the strings trade places. One present: its string goes to
    // the other, which becomes present, and it becomes empty. Neither: nothing.
    void swap(XOptional& other) requires std::same_as<T, std::string> {
        if (this == &other) {
            return;
        }
        if (present_ && other.present_) {
            value_.swap(other.value_);
        } else if (present_) {
            handOver(*this, other);
        } else if (other.present_) {
            handOver(other, *this);
        }
    }

    // Frees the string and marks the value empty.
    void reset() requires std::same_as<T, std::string> {
        if (present_) {
            std::string().swap(value_);
            present_ = false;
        }
    }

private:
    void throwUnlessPresent() const {
        if (!present_) {
            XOptionalDetail::throwValueNotPresent(typeid(XOptional));
        }
    }

    static void handOver(XOptional& from, XOptional& to) {
        to.value_ = std::move(from.value_);
        to.present_ = true;
        std::string().swap(from.value_);
        from.present_ = false;
    }

    bool present_ = false;
    T value_{};
};
