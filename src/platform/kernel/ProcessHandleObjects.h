// The handle objects of processes and of their primary threads. Both name a
// ProcessRecord; a primary thread ends with its process, since the stand-in
// starts programs, not threads.
#pragma once

#include "platform/kernel/HandleTable.h"
#include "platform/kernel/ProcessRecord.h"

#include <memory>

namespace win {

class ProcessObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Process;
    ProcessObject(std::shared_ptr<ProcessRecord> record, DWORD access) noexcept
        : HandleObject(kKind), record_(std::move(record)), access_(access) {}
    ~ProcessObject() override;

    ProcessRecord& record() const noexcept { return *record_; }
    const std::shared_ptr<ProcessRecord>& sharedRecord() const noexcept { return record_; }
    DWORD access() const noexcept { return access_; }

private:
    std::shared_ptr<ProcessRecord> record_;
    DWORD access_;
};

class ThreadObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Thread;
    ThreadObject(std::shared_ptr<ProcessRecord> record, DWORD threadId) noexcept
        : HandleObject(kKind), record_(std::move(record)), threadId_(threadId) {}
    ~ThreadObject() override;

    ProcessRecord& record() const noexcept { return *record_; }
    const std::shared_ptr<ProcessRecord>& sharedRecord() const noexcept { return record_; }
    DWORD threadId() const noexcept { return threadId_; }

private:
    std::shared_ptr<ProcessRecord> record_;
    DWORD threadId_;
};

} // namespace win
