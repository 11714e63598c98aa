// The documents open on printer handles: each handle with a started document
// holds its job's id and the spool file the document's bytes are appended to.
// The spool file stays open for the document's life, so a write is at most
// one write(2) and no store transaction; the file grows by whole pages while
// the document spools, and takes its last bytes when it ends. A document whose handle was closed
// without EndDocPrinter is ended when it is next come across.
#pragma once

#include "platform/WinTypes.h"
#include "platform/kernel/HandleTable.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace win::spooler {

class SpoolDocument {
public:
    static constexpr std::size_t kPageBytes = 4096;

    // folder: the machine store's folder, so a document left open on a
    // machine a test has left is not ended on the next one.
    SpoolDocument(std::string folder, std::int64_t queue, DWORD jobId, int fd) noexcept;
    ~SpoolDocument();
    SpoolDocument(const SpoolDocument&) = delete;
    SpoolDocument& operator=(const SpoolDocument&) = delete;

    DWORD jobId() const noexcept { return jobId_; }
    // Appends count bytes; written receives how many went (fewer on a full
    // disk, which answers 0). An error code when nothing could be written.
    DWORD append(const BYTE* bytes, DWORD count, DWORD& written) noexcept;
    // Closes the spool file and marks the job ended with its size; a job
    // deleted meanwhile is not an error.
    DWORD end() noexcept;

private:
    std::mutex mutex_;
    std::string folder_;
    std::int64_t queue_;
    DWORD jobId_;
    int fd_;
    std::uint64_t size_ = 0;
    std::vector<BYTE> tail_; // bytes past the last whole page, not yet written
};

class SpoolDocuments {
public:
    static SpoolDocuments& instance() noexcept;

    void open(const std::shared_ptr<HandleObject>& handle, std::string folder, std::int64_t queue,
              DWORD jobId, int fd);
    // The document open on the handle, or null.
    std::shared_ptr<SpoolDocument> find(const HandleObject& handle);
    // Takes the handle's document away (null when it has none).
    std::shared_ptr<SpoolDocument> close(const HandleObject& handle);

private:
    struct Entry {
        std::weak_ptr<HandleObject> handle;
        std::shared_ptr<SpoolDocument> document;
    };
    // Ends the documents of handles closed meanwhile. Called with mutex_ held.
    void endOrphans();

    std::mutex mutex_;
    std::unordered_map<const HandleObject*, Entry> documents_;
};

} // namespace win::spooler
