// One-word guards around the thread's Windows last-error value: LastErrorPreserver
// reads it and writes it back when it ends; SavedLastErrorCode writes back a value
// it was given.
#pragma once

#include "platform/kernel/LastError.h"

class LastErrorPreserver {
public:
    LastErrorPreserver() noexcept : value_(win::GetLastError()) {}
    ~LastErrorPreserver() { win::SetLastError(value_); }
    LastErrorPreserver(const LastErrorPreserver&) = delete;
    LastErrorPreserver& operator=(const LastErrorPreserver&) = delete;

    win::DWORD value() const noexcept { return value_; }

private:
    win::DWORD value_;
};

class SavedLastErrorCode {
public:
    explicit SavedLastErrorCode(win::DWORD value) noexcept : value_(value) {}
    ~SavedLastErrorCode() { win::SetLastError(value_); }
    SavedLastErrorCode(const SavedLastErrorCode&) = delete;
    SavedLastErrorCode& operator=(const SavedLastErrorCode&) = delete;

    win::DWORD value() const noexcept { return value_; }

private:
    win::DWORD value_;
};
