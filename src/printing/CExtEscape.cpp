/*
 * Gathers bytes behind a two-byte count in one heap buffer and sends them as PASSTHROUGH escapes.
 * Strings and formatted text both pass through SendBlockToBuffer, which sends whenever the payload
 * is full. SendEscape writes the count and then marks the buffer empty, so m_writePosition and
 * m_freeSpace must change together.
 */
#include "printing/CExtEscape.h"

#include "platform/spooler/PrinterDeviceContexts.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned int kPrefixBytes = 2;

} // namespace

CExtEscape::CExtEscape(win::HDC dc)
    : m_dc(dc), m_freeSpace(kPayloadBytes), m_pending(false), m_writePosition(nullptr),
      m_buffer(new unsigned char[kPrefixBytes + kPayloadBytes]()) {
    m_writePosition = m_buffer.get() + kPrefixBytes;
}

CExtEscape::~CExtEscape() {
    if (m_pending && m_dc != nullptr && m_freeSpace < kPayloadBytes) {
        SendEscape(kPayloadBytes - m_freeSpace);
    }
}

void CExtEscape::SendEscape(unsigned int count) {
    // The length travels in this prefix, low byte first: 65533 (0xFFFD) becomes FD FF.
    m_buffer[0] = static_cast<unsigned char>(count & 0xFFu);
    m_buffer[1] = static_cast<unsigned char>(count >> 8);
    win::Escape(m_dc, win::PASSTHROUGH, 0, reinterpret_cast<const char*>(m_buffer.get()), nullptr);
    m_writePosition = m_buffer.get() + kPrefixBytes;
    m_freeSpace = kPayloadBytes;
    m_pending = false;
}

bool CExtEscape::SendBlockToBuffer(const unsigned char* data, unsigned int size) {
    if (data == nullptr || m_dc == nullptr || m_buffer == nullptr) {
        return false;
    }
    while (size > 0) {
        // m_freeSpace is above zero on each pass, so the loop advances: 70000 bytes into an empty
        // buffer send 65533 and leave 4467 gathered.
        const unsigned int taken = size < m_freeSpace ? size : m_freeSpace;
        std::memcpy(m_writePosition, data, taken);
        m_pending = true;
        m_freeSpace -= taken;
        data += taken;
        size -= taken;
        if (m_freeSpace == 0) {
            SendEscape(kPayloadBytes);
        } else {
            m_writePosition += taken;
        }
    }
    return true;
}

bool CExtEscape::SendString(const char* text) {
    if (text == nullptr) {
        return SendBlockToBuffer(nullptr, 0);
    }
    return SendBlockToBuffer(reinterpret_cast<const unsigned char*>(text),
                             static_cast<unsigned int>(std::strlen(text)));
}

void CExtEscape::SendFormattedString(const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    // Room for twice the format first, doubled until the text fits.
    std::size_t room = 2 * std::strlen(format) + 2;
    std::vector<char> text;
    for (;;) {
        text.assign(room + 1, 0);
        std::va_list arguments;
        // vsnprintf uses up the argument list, so each attempt starts it again.
        va_start(arguments, format);
        const int length = std::vsnprintf(text.data(), room, format, arguments);
        va_end(arguments);
        if (length >= 0 && static_cast<std::size_t>(length) <= room - 1) {
            break;
        }
        room *= 2;
    }
    SendString(text.data());
}

void CExtEscape::FlushBuffer() {
    // An empty buffer sends no escape; without a device context the bytes stay for one set later.
    if (m_dc != nullptr && m_freeSpace < kPayloadBytes) {
        SendEscape(kPayloadBytes - m_freeSpace);
    }
}
