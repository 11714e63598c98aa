/*
 * Threads free blocks into a linked list kept inside the blocks themselves, and renders a list's
 * description as UTF-16 text. New chunks enter at the head, while another list's blocks are
 * appended at the tail together with its counters. The code neither allocates nor frees blocks, so
 * whoever supplies a chunk keeps charge of its memory. Display text is formatted as UTF-8,
 * widened, and then copied out under one shared buffer rule.
 */
#include "text/memory/MemoryPoolFreeList.h"

#include "platform/text/CodePage.h"
#include "text/format/SafeFormatWorker.h"

#include <algorithm>
#include <limits>
#include <string_view>

MemoryPoolFreeList::MemoryPoolFreeList(const char16_t* name, std::size_t objectSize,
                                       std::size_t blocksPerChunk) noexcept
    : m_objectSize(objectSize), m_blockSize(std::max(objectSize, kMinimumBlockSize)),
      m_blocksPerChunk(std::max(blocksPerChunk, kMinimumBlocksPerChunk)) {
    // Stops at 63 units, so the last element keeps the zero from the member initialiser and the
    // name is terminated even when cut.
    for (std::size_t i = 0; name != nullptr && i + 1 < kNameCapacity && name[i] != u'\0'; ++i) {
        m_name[i] = name[i];
    }
}

std::size_t MemoryPoolFreeList::GetChunkSize() const noexcept {
    // Dividing first detects overflow without performing it; the divisor is at least
    // kMinimumBlockSize, hence never zero.
    if (m_blocksPerChunk > std::numeric_limits<std::size_t>::max() / m_blockSize) {
        return 0;
    }
    return m_blocksPerChunk * m_blockSize;
}

void MemoryPoolFreeList::PrependChunk(void* chunk) noexcept {
    auto* bytes = static_cast<unsigned char*>(chunk);
    // With three 16-byte blocks this links offset 0 to 16 and 16 to 32; the block at 32 is linked
    // after the loop.
    for (std::size_t i = 0; i + 1 < m_blocksPerChunk; ++i) {
        SetNextOf(bytes + i * m_blockSize, bytes + (i + 1) * m_blockSize);
    }
    // Must run before m_head changes, or the old list would be lost and the chunk would link back
    // to itself.
    SetNextOf(bytes + (m_blocksPerChunk - 1) * m_blockSize, m_head);
    m_head = chunk;
}

void MemoryPoolFreeList::TakeOverBlocksAndStatistics(MemoryPoolFreeList& other) noexcept {
    // Merging a list with itself would close it into a ring and then clear the head, losing every
    // block.
    if (&other == this) {
        return;
    }
    if (m_head == nullptr) {
        m_head = other.m_head;
    } else {
        // The walk costs time in proportion to this list's length, not other's, so a short
        // receiver merges quickly.
        void* last = m_head;
        for (void* next = NextOf(last); next != nullptr; next = NextOf(last)) {
            last = next;
        }
        SetNextOf(last, other.m_head);
    }
    other.m_head = nullptr;
    for (std::size_t i = 0; i < kStatisticsCount; ++i) {
        m_statistics[i] += other.m_statistics[i];
        other.m_statistics[i] = 0;
    }
}

namespace {

// Names are narrowed here rather than by the format engine so that a name
// holding a lone surrogate still shows (as U+FFFD) instead of failing.
std::string toUtf8(const char16_t* text) {
    const int needed =
        win::WideCharToMultiByte(win::CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating NUL, so 1 means an empty name and 0 a failed conversion.
    if (needed <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    win::WideCharToMultiByte(win::CP_UTF8, 0, text, -1, utf8.data(), needed, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(needed - 1));
    return utf8;
}

std::u16string toUtf16(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // An explicit length means no NUL is counted or written, so nothing is trimmed afterwards,
    // unlike in toUtf8.
    const int count = static_cast<int>(text.size());
    const int needed = win::MultiByteToWideChar(win::CP_UTF8, 0, text.data(), count, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(needed), u'\0');
    win::MultiByteToWideChar(win::CP_UTF8, 0, text.data(), count, wide.data(), needed);
    return wide;
}

} // namespace

std::u16string MemoryPoolFreeList::BuildDumpDisplayText(bool withStatus) const {
    InternalKelvoCP::FormatBuffer text;
    const std::string name = toUtf8(m_name.data());
    const void* address = this;
    const std::size_t chunkBytes = m_blocksPerChunk * m_blockSize;
    if (withStatus) {
        InternalKelvoCP::SafeFormatWorker(
            text,
            "MemoryPool-%s (0x%p): %s New %ld-byte chunks of %ld blocks of %ld bytes for %ld-byte "
            "objects.",
            name, address, IsEmpty() ? "Needs memory!" : "Has free blocks.", chunkBytes,
            m_blocksPerChunk, m_blockSize, m_objectSize);
    } else {
        InternalKelvoCP::SafeFormatWorker(
            text,
            "MemoryPool-%s (0x%p): New %ld-byte chunks of %ld blocks of %ld bytes for %ld-byte "
            "objects.",
            name, address, chunkBytes, m_blocksPerChunk, m_blockSize, m_objectSize);
    }
    return toUtf16(text.getText());
}

std::u16string MemoryPoolFreeList::BuildStatisticsDisplayText() const {
    return u"No statistics collected for " + std::u16string(m_name.data());
}

std::size_t MemoryPoolFreeList::CopyDisplayText(const std::u16string& text, char16_t* buffer,
                                                unsigned int capacity) noexcept {
    // A ten-unit text needs 11: capacity 10 leaves the buffer untouched, capacity 11 receives
    // everything, and both return 11.
    const std::size_t needed = text.size() + 1;
    if (buffer == nullptr || capacity < needed) {
        return needed;
    }
    if (capacity > static_cast<unsigned int>(std::numeric_limits<std::int32_t>::max())) {
        buffer[0] = u'\0';
        return needed;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return needed;
}

std::size_t MemoryPoolFreeList::GetDumpDisplayString(char16_t* buffer, unsigned int capacity,
                                                     bool withStatus) const {
    // The text is rebuilt on each call, so with status it may grow by three units between a sizing
    // call and the copying call if the list gains its first block.
    return CopyDisplayText(BuildDumpDisplayText(withStatus), buffer, capacity);
}

std::size_t MemoryPoolFreeList::GetStatisticsDisplayString(char16_t* buffer,
                                                           unsigned int capacity) const {
    return CopyDisplayText(BuildStatisticsDisplayText(), buffer, capacity);
}
