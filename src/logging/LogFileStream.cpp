#include "logging/LogFileStream.h"

#include "platform/kernel/CrtFileStream.h"

namespace KelvoLogging {

LogFileStream::~LogFileStream() {
    close();
}

void LogFileStream::attach(std::FILE* file, bool buffered) noexcept {
    close();
    file_ = file;
    buffered_ = buffered;
    if (file_ != nullptr) {
        // The runtime's own buffer would cut lines at its size.
        std::setvbuf(file_, nullptr, _IONBF, 0);
    }
}

LogFileStream::Outcome LogFileStream::write(const char* data, std::size_t size) noexcept {
    if (!buffered_) {
        return writeNow(data, size);
    }
    if (pending_.size() + size > kBufferBytes) {
        if (const Outcome flushed = flush(); flushed.isShort()) {
            return flushed;
        }
        if (size >= kBufferBytes) {
            return writeNow(data, size);
        }
    }
    try {
        pending_.append(data, size);
    } catch (...) {
        return writeNow(data, size);
    }
    return {size, size};
}

// A short write keeps nothing of the batch: the destination is disabled then.
LogFileStream::Outcome LogFileStream::flush() noexcept {
    if (pending_.empty()) {
        return {};
    }
    const Outcome outcome = writeNow(pending_.data(), pending_.size());
    pending_.clear();
    return outcome;
}

// An unbuffered stream hands the whole text to one write of the system.
LogFileStream::Outcome LogFileStream::writeNow(const char* data, std::size_t size) noexcept {
    if (file_ == nullptr) {
        return {size, 0};
    }
    return {size, win::_fwrite_nolock(data, 1, size, file_)};
}

void LogFileStream::close() noexcept {
    if (file_ == nullptr) {
        pending_.clear();
        return;
    }
    flush();
    // fclose flushes the stream itself, and in commit mode writes it through
    // to the disk: one more fflush here would commit the file twice.
    win::fclose(file_);
    file_ = nullptr;
}

} // namespace KelvoLogging
