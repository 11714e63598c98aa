#include "platform/spooler/SpoolDocuments.h"

#include "platform/WinError.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/SpoolerStore.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

namespace win::spooler {

SpoolDocument::SpoolDocument(std::string folder, std::int64_t queue, DWORD jobId, int fd) noexcept
    : folder_(std::move(folder)), queue_(queue), jobId_(jobId), fd_(fd) {}

SpoolDocument::~SpoolDocument() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

DWORD SpoolDocument::append(const BYTE* bytes, DWORD count, DWORD& written) noexcept {
    const std::lock_guard<std::mutex> held(mutex_);
    written = 0;
    if (fd_ < 0) {
        return ERROR_SPL_NO_STARTDOC;
    }
    while (written < count) {
        const ssize_t put = ::write(fd_, bytes + written, count - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (written > 0 || errno == ENOSPC) {
                break; // a short write: what went is reported
            }
            return ERROR_GEN_FAILURE;
        }
        written += static_cast<DWORD>(put);
    }
    size_ += written;
    return 0;
}

DWORD SpoolDocument::end() noexcept {
    std::uint64_t size = 0;
    {
        const std::lock_guard<std::mutex> held(mutex_);
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        size = size_;
    }
    try {
        return SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            if (store.folder() != folder_) {
                return 0; // its machine is gone
            }
            JobRecord job;
            const DWORD read = store.job(queue_, jobId_, job);
            if (read == ERROR_INVALID_PARAMETER) {
                return 0; // cancelled while it spooled
            }
            if (read != 0) {
                return read;
            }
            job.status &= ~JOB_STATUS_SPOOLING;
            job.ended = true;
            job.size = static_cast<DWORD>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
            job.position = 0;
            return store.updateJob(queue_, job);
        });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

SpoolDocuments& SpoolDocuments::instance() noexcept {
    static SpoolDocuments documents;
    return documents;
}

void SpoolDocuments::open(const std::shared_ptr<HandleObject>& handle, std::string folder,
                          std::int64_t queue, DWORD jobId, int fd) {
    auto document = std::make_shared<SpoolDocument>(std::move(folder), queue, jobId, fd);
    const std::lock_guard<std::mutex> held(mutex_);
    endOrphans();
    documents_[handle.get()] = Entry{handle, std::move(document)};
}

std::shared_ptr<SpoolDocument> SpoolDocuments::find(const HandleObject& handle) {
    const std::lock_guard<std::mutex> held(mutex_);
    const auto found = documents_.find(&handle);
    if (found == documents_.end() || found->second.handle.expired()) {
        return nullptr;
    }
    return found->second.document;
}

std::shared_ptr<SpoolDocument> SpoolDocuments::close(const HandleObject& handle) {
    const std::lock_guard<std::mutex> held(mutex_);
    const auto found = documents_.find(&handle);
    if (found == documents_.end() || found->second.handle.expired()) {
        return nullptr;
    }
    std::shared_ptr<SpoolDocument> document = std::move(found->second.document);
    documents_.erase(found);
    return document;
}

void SpoolDocuments::endOrphans() {
    std::vector<std::shared_ptr<SpoolDocument>> orphans;
    for (auto entry = documents_.begin(); entry != documents_.end();) {
        if (entry->second.handle.expired()) {
            orphans.push_back(std::move(entry->second.document));
            entry = documents_.erase(entry);
        } else {
            ++entry;
        }
    }
    for (const std::shared_ptr<SpoolDocument>& orphan : orphans) {
        orphan->end();
    }
}

} // namespace win::spooler
