#include "compression/ZipEntryProgress.h"

void ZipEntryProgress::Reset() noexcept {
    m_inputOffset = 0;
    m_output.clear();
    m_output.shrink_to_fit();
    m_stream.reset();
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
