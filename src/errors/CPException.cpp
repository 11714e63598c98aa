/*
 * Holds the data of an exception and keeps the lazily built what() text in step with it. Copying
 * or changing the message marks that text as not built, while moving hands over the buffer
 * together with its state.
 */
#include "errors/CPException.h"

#include "text/format/ReadableTypeName.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

// A null message is stored as the empty text, since building a std::string from null is undefined.
CPException::CPException(const char* message, win::DWORD lastError, DebugContextCopy context)
    : lastError_(lastError), context_(std::move(context)), message_(message ? message : "") {}

CPException::CPException(std::string&& message, win::DWORD lastError, DebugContextCopy context)
    : lastError_(lastError), context_(std::move(context)), message_(std::move(message)) {}

CPException::CPException(win::DWORD lastError, DebugContextCopy context)
    : lastError_(lastError), context_(std::move(context)) {}

CPException::~CPException() = default;

// A copy shares nothing with its source: the what buffer is built anew on demand.
CPException::CPException(const CPException& other)
    : std::exception(other), lastError_(other.lastError_), context_(other.context_),
      message_(other.message_) {}

// The source keeps its context; message and what buffer move over.
CPException::CPException(CPException&& other)
    : std::exception(other), lastError_(other.lastError_), context_(other.context_),
      message_(std::move(other.message_)), whatBuffer_(std::move(other.whatBuffer_)),
      whatState_(other.whatState_.load(std::memory_order_acquire)) {
    // A moved-from string has unspecified content, so it is cleared explicitly. The state is reset
    // as well, because the source's buffer is now null and a ready state would make its what()
    // return that null.
    other.message_.clear();
    other.forgetWhatText();
}

CPException& CPException::operator=(const CPException& other) {
    if (this != &other) {
        std::exception::operator=(other);
        lastError_ = other.lastError_;
        context_ = other.context_;
        message_ = other.message_;
        forgetWhatText(); // the next what() fills the kept buffer with the new text
    }
    return *this;
}

CPException& CPException::operator=(CPException&& other) {
    // Without this check a self-move would reach the clear below and lose the object's own
    // message.
    if (this != &other) {
        std::exception::operator=(other);
        lastError_ = other.lastError_;
        context_ = other.context_;
        message_ = std::move(other.message_);
        other.message_.clear();
        whatBuffer_ = std::move(other.whatBuffer_);
        whatState_.store(other.whatState_.load(std::memory_order_acquire),
                         std::memory_order_relaxed);
        other.forgetWhatText();
    }
    return *this;
}

void CPException::log(signed char) const {}

void CPException::setExceptionMessage(const char* message) {
    message_ = message ? message : "";
    // Only the state is reset, not the buffer: a pointer from an earlier what() stays valid, but
    // its text changes when what() is next called.
    forgetWhatText();
}

void CPException::setExceptionMessage(std::string&& message) {
    // Moving a string onto itself leaves its content unspecified, so that case skips the move.
    if (&message != &message_) {
        message_ = std::move(message);
    }
    forgetWhatText();
}

// typeid sees the most derived class only once construction is complete; called from this class's
// constructor or destructor it would name CPException.
std::string CPException::getExceptionType() const {
    return InternalKelvoCP::readableTypeName(typeid(*this));
}

// The pointer form of dynamic_cast gives null on a mismatch, where the reference form would throw.
bool CPException::isCPException(const std::exception& e) noexcept {
    return dynamic_cast<const CPException*>(&e) != nullptr;
}
