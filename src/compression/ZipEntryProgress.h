// ZipEntryProgress: how far the sequential ZIP reader got into the current
// entry's data when the data ran out (E_PENDING), so that a retry on a file
// that is still being written goes on from there instead of reading the entry
// again from its start. Internal to ZipDataReader.
#pragma once

#include "platform/kernel/ZlibStream.h"
#include "values/ByteBuffer.h"

#include <cstdint>
#include <memory>

class ZipEntryProgress {
public:
    // Forgets everything; the next step begins at the entry's data start.
    void Reset() noexcept;
    // Whether this progress can serve a step on entry number entry that wants
    // (or does not want) the entry's bytes; if not, it is reset for that entry.
    void PrepareFor(int entry, bool keepOutput);

    bool keepsOutput() const noexcept { return m_keepsOutput; }

    // Bytes of the entry's data consumed from the file so far, counted from
    // the data start (for the scan of a stored entry: where scanning resumes).
    std::uint64_t m_inputOffset = 0;
    // The entry's bytes produced so far, when the step keeps them.
    ByteBuffer m_output;
    // The inflate stream of a deflated entry, with its input chunk and output
    // window; null until a first step begins one. A reset keeps the stream
    // and its memory for the next entry, no longer begun.
    std::unique_ptr<win::ZlibStream> m_stream;
    bool m_streamBegun = false;
    // Whether the stream expands straight into m_output (an entry of known
    // size whose bytes are kept) rather than through m_window.
    bool m_expandsInPlace = false;
    ByteBuffer m_input;
    ByteBuffer m_window;
    // The end of the data was found; only the data descriptor is still missing.
    bool m_endFound = false;
    std::uint64_t m_consumed = 0;
    std::uint64_t m_produced = 0;

private:
    int m_entry = -1;
    bool m_keepsOutput = false;
};
