#include "compression/ZipEntryProgress.h"

namespace {

constexpr std::size_t kLargestKeptOutput = std::size_t{16} << 20;

} // namespace

void ZipEntryProgress::Reset() noexcept {
    m_inputOffset = 0;
    // The memory of an entry of ordinary size is kept for the next one; a
    // large one is given back.
    m_output.clear();
    if (m_output.capacity() > kLargestKeptOutput) {
        m_output.shrink_to_fit();
    }
    m_streamBegun = false;
    m_expandsInPlace = false;
    m_input.clear();
    m_endFound = false;
    m_consumed = 0;
    m_produced = 0;
    m_entry = -1;
    m_keepsOutput = false;
}

void ZipEntryProgress::PrepareFor(int entry, bool keepOutput) {
    // Progress made while skipping has no bytes to give a step that wants them.
    if (entry == m_entry && (m_keepsOutput || !keepOutput)) {
        return;
    }
    Reset();
    m_entry = entry;
    m_keepsOutput = keepOutput;
}
