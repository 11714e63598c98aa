/*
 * Collects the bytes written to a started print document into whole pages, writes them to the
 * document's spool file and marks the job ended in the spooler's store. A registry maps printer
 * handle objects to their documents: open() enters one, find() shares it, and close() takes it out
 * without ending it, so end() is left to the caller. The registry's mutex guards the map, while
 * each document's own mutex guards its descriptor, tail and size. Once end() has set the
 * descriptor to -1, a later append() answers ERROR_SPL_NO_STARTDOC.
 */
#include "platform/spooler/SpoolDocuments.h"

#include "platform/WinError.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/SpoolerStore.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/uio.h>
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
    const std::lock_guard<std::mutex> locked(mutex_);
    written = 0;
    if (fd_ < 0) {
        return ERROR_SPL_NO_STARTDOC;
    }
    // Only whole pages go to the file: the part of the new bytes that ends
    // the file on a page boundary is written behind what is held back, the
    // rest is held back. A document with a short header in front of large
    // writes would otherwise cost the kernel a partial page on every write.
    const std::size_t held = tail_.size();
    // With 100 bytes held and 8192 new ones, past is 8292 % 4096 = 100, so 8092 new bytes follow
    // the 100 held ones, 8192 in all, and the last 100 become the new tail.
    const std::size_t past = (held + count) % kPageBytes;
    if (held + count < kPageBytes) {
        tail_.insert(tail_.end(), bytes, bytes + count);
        written = count;
        size_ += count;
        return 0;
    }
    const std::size_t direct = count - past;
    std::size_t done = 0;
    while (done < held + direct) {
        iovec parts[2];
        int used = 0;
        if (done < held) {
            parts[used++] = iovec{tail_.data() + done, held - done};
        }
        // done counts through the held bytes first and then the new ones, so after a partial
        // writev the next turn resumes inside whichever part was cut.
        const std::size_t fromNew = done > held ? done - held : 0;
        parts[used++] = iovec{const_cast<BYTE*>(bytes) + fromNew, direct - fromNew};
        const ssize_t put = ::writev(fd_, parts, used);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // A short write: the new bytes that went are reported, and
            // none are held back.
            if (done < held) {
                // Only held bytes went out, and an earlier append() has already reported those, so
                // written stays 0 here.
                tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(done));
                return done > 0 || errno == ENOSPC ? 0 : ERROR_GEN_FAILURE;
            }
            tail_.clear();
            written = static_cast<DWORD>(done - held);
            size_ += written;
            return 0;
        }
        done += static_cast<std::size_t>(put);
    }
    tail_.assign(bytes + direct, bytes + count);
    written = count;
    size_ += count;
    return 0;
}

DWORD SpoolDocument::end() noexcept {
    std::uint64_t size = 0;
    {
        // The lock covers the file work only and is released before the store is called.
        const std::lock_guard<std::mutex> held(mutex_);
        if (fd_ >= 0) {
            for (std::size_t done = 0; done < tail_.size();) {
                const ssize_t put = ::write(fd_, tail_.data() + done, tail_.size() - done);
                if (put < 0 && errno == EINTR) {
                    continue;
                }
                if (put <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(put);
            }
            tail_.clear();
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
            // job() filled in the current position, and updateJob() moves a job whose position is
            // not 0. Clearing it ends the job without touching the queue's order.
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
    // Orphans go first because a new handle object can lie at the address of a dead one: the
    // assignment below would then replace the dead handle's entry before its document was ended.
    endOrphans();
    documents_[handle.get()] = Entry{handle, std::move(document)};
}

std::shared_ptr<SpoolDocument> SpoolDocuments::find(const HandleObject& handle) {
    const std::lock_guard<std::mutex> held(mutex_);
    const auto found = documents_.find(&handle);
    // The key is only an address, so an expired weak pointer is what shows that the entry belongs
    // to an earlier object there.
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
            // The document is moved out before the erase, which would otherwise drop what may be
            // the last reference to it.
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
