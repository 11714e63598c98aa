// CPException: the base of every exception the library throws. It keeps the
// thread's last-error value from the start of the throw, the throw site and the
// message; each concrete class answers a fixed numeric code.
#pragma once

#include "CorvaneExport.h"
#include "errors/DebugContextCopy.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>

class KELVO_API CPException : public std::exception {
public:
    ~CPException() override;

    // The log text of the exception in a buffer owned by this object
    // (kWhatBufferSize bytes, zero-terminated); a longer text is cut at a
    // character boundary. The text is built once, by the first call, and later
    // calls return the same buffer unchanged. Several threads may call it at
    // once on one object (a rethrown exception is shared between the threads
    // that hold its exception pointer): one builds, the others wait for it.
    // Out of memory gives the empty text.
    const char* what() const noexcept override;
    virtual int getExceptionTypeByNumericCode() const = 0;
    virtual void log(signed char verbosity) const;

    const char* getExceptionMessage() const noexcept { return message_.c_str(); }
    const DebugContextCopy& getExceptionDebugContext() const noexcept { return context_; }
    const char* getExceptionLocationFullFileName() const noexcept {
        return context_.file().c_str();
    }
    const char* getExceptionLocationFunctionName() const noexcept {
        return context_.function().c_str();
    }
    int getExceptionLocationLineNumber() const noexcept {
        return static_cast<int>(context_.line());
    }
    win::DWORD getLastErrorValue() const noexcept { return lastError_; }

    // The readable name of the most derived class ("CPExceptionOutOfRange",
    // "utf8::CPExceptionInvalidUtf8").
    std::string getExceptionType() const;
    static bool isCPException(const std::exception& e) noexcept;
    // "<class> thrown from <location> ('last err' at time of throw: <text>):
    // <message>", on one line.
    std::string getLogString() const;

    // The entry points to gGlobalExceptionFacility, which they hand their
    // arguments unchanged. allowForExceptionDebug is the throw notice: true
    // asks the thrower to break into a debugger, and the thread's last-error
    // value is savedLastError afterwards. The two reports are for functions
    // that must not throw; whileText says what they were doing (may be empty).
    static bool allowForExceptionDebug(const char* className, const std::string& message,
                                       win::DWORD savedLastError, DebugContextReference&& location);
    static void reportAndProcessCaughtException(const std::exception& caught,
                                                DebugContextReference&& location,
                                                const std::string& whileText);
    static void reportAndProcessUnknownCaughtException(DebugContextReference&& location,
                                                       const std::string& whileText);

    // The description of any caught std::exception for the reports: its class
    // and, for a CPException, where it was thrown, its last-error value and
    // its message; for another exception its what() text. Keeps the thread's
    // last-error value.
    static std::string getExceptionDescription(const std::exception& caught);
    // Breaks into a debugger only when one is attached; otherwise does nothing.
    static void SafeDebugBreak() noexcept;
    // For the driver family's modules to install as the C runtime's debug
    // report hook: the report counts as handled (1); nothing is shown, logged
    // or stored, and neither the message nor the return value is touched.
    static int KelvoCrtDbgReportHook(int reportType, char16_t* message, int* returnValue);

    static constexpr std::size_t kWhatBufferSize = 2048;

protected:
    CPException(const char* message, win::DWORD lastError, DebugContextCopy context);
    CPException(std::string&& message, win::DWORD lastError, DebugContextCopy context);
    CPException(win::DWORD lastError, DebugContextCopy context);

    CPException(const CPException& other);
    // Moving copies the context (the source keeps its own), so it can run out
    // of memory like a copy.
    CPException(CPException&& other);
    CPException& operator=(const CPException& other);
    CPException& operator=(CPException&& other);

    void setExceptionMessage(const char* message);
    void setExceptionMessage(std::string&& message);

private:
    // The what text's state: the buffer is written only by the thread that
    // moved the state from kWhatEmpty to kWhatBuilding, and read by others
    // only after they saw kWhatReady (release/acquire).
    enum WhatState : int { kWhatEmpty, kWhatBuilding, kWhatReady };
    bool buildWhatText() const noexcept;
    void forgetWhatText() noexcept { whatState_.store(kWhatEmpty, std::memory_order_relaxed); }

    win::DWORD lastError_;
    DebugContextCopy context_;
    std::string message_;
    mutable std::unique_ptr<char[]> whatBuffer_;
    mutable std::atomic<int> whatState_{kWhatEmpty};
};
