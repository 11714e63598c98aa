// One open file of the file destination: a C runtime stream in append mode
// that receives whole log lines. Unbuffered, each line is one write of the
// operating system. Buffered, lines are gathered in a buffer of this object's
// own and handed to the file as one write of whole lines when the next line
// would not fit, and when the stream is flushed or closed; a line longer than
// the buffer goes out alone. The stream itself never buffers, so the file is
// never given part of a line, and with append mode each write lands whole at
// the end even while other processes append to the same file: buffering
// makes lines late, never torn.
//
// The caller serialises the use of one object (the destination's file lock).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace KelvoLogging {

class LogFileStream {
public:
    // The buffer's size: lines gathered beyond it are written first.
    static constexpr std::size_t kBufferBytes = 8192;

    // How much of a write the file took; short when written < asked.
    struct Outcome {
        std::size_t asked = 0;
        std::size_t written = 0;
        bool isShort() const noexcept { return written < asked; }
    };

    LogFileStream() noexcept = default;
    ~LogFileStream();
    LogFileStream(const LogFileStream&) = delete;
    LogFileStream& operator=(const LogFileStream&) = delete;

    // Takes ownership of an open stream (null leaves this closed) and makes
    // it unbuffered; buffered says whether lines are gathered here.
    void attach(std::FILE* file, bool buffered) noexcept;
    bool isOpen() const noexcept { return file_ != nullptr; }

    // size bytes that end at a line end: written at once, or gathered. The
    // outcome is that of the write made now, if one was short (errno tells
    // why), else of all that was asked.
    Outcome write(const char* data, std::size_t size) noexcept;
    // Writes what is gathered (errno tells why a write fell short).
    Outcome flush() noexcept;
    // Writes what is gathered, flushes the stream through to the disk when it
    // was opened so, and closes it.
    void close() noexcept;

private:
    Outcome writeNow(const char* data, std::size_t size) noexcept;

    std::FILE* file_ = nullptr;
    bool buffered_ = false;
    std::string pending_; // whole lines not yet written
};

} // namespace KelvoLogging
