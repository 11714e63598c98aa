// A transaction of a machine store (MachineStore), ended on every way out: a
// transaction not committed is rolled back when the guard goes. Transactions
// nest: an inner one joins the outermost, which alone begins and ends the
// SQLite transaction, so an operation made of others is still one change.
//
// A write transaction begins IMMEDIATE (the write lock at once, waiting
// within the busy timeout), so it never fails half-way for a writer of
// another process; a read transaction only gives a batch of reads one state
// of the store, and its commit just ends it.
#pragma once

#include "platform/WinTypes.h"

namespace win {

class MachineStore;

class StoreTransaction {
public:
    enum class Kind { Write, Read };

    explicit StoreTransaction(MachineStore& store, Kind kind = Kind::Write) noexcept;
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    // 0 when the transaction began (or joined one), else the Windows error;
    // a guard that failed to begin ends nothing.
    DWORD error() const noexcept { return error_; }
    // Commits (the outermost only; an inner one just leaves). 0 or the
    // Windows error, the transaction rolled back then.
    DWORD commit() noexcept;

private:
    DWORD end(bool commit) noexcept;

    MachineStore& store_;
    DWORD error_ = 0;
    bool open_ = false;
};

} // namespace win
