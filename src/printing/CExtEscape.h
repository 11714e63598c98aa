// CExtEscape: raw bytes (printer commands, text) sent straight to the printer
// through a device context's PASSTHROUGH escape, untouched by the driver's
// rendering. Small writes are gathered into escapes of up to 65533 bytes, each
// sent as a 16-bit little-endian count followed by the bytes; what is still
// gathered goes when FlushBuffer is called or the object ends. Failures of the
// escape itself pass unnoticed, as GDI gives no way to retry them.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/Monitors.h"

#include <memory>

class KELVO_API CExtEscape {
public:
    static constexpr unsigned int kPayloadBytes = 65533;

    // The device context is the caller's; it is never released here.
    explicit CExtEscape(win::HDC dc);
    ~CExtEscape();
    CExtEscape(const CExtEscape&) = delete;
    CExtEscape& operator=(const CExtEscape&) = delete;

    // Bytes already gathered go to the new device context.
    void SetHDC(win::HDC dc) noexcept { m_dc = dc; }
    // False, with nothing gathered, for null data or no device context.
    bool SendBlockToBuffer(const unsigned char* data, unsigned int size);
    // The text's bytes without its terminating zero.
    bool SendString(const char* text);
    // printf-style; a null format does nothing.
    void SendFormattedString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FlushBuffer();

private:
    void SendEscape(unsigned int count);

    win::HDC m_dc;
    unsigned int m_freeSpace;
    bool m_pending;
    unsigned char* m_writePosition;
    std::unique_ptr<unsigned char[]> m_buffer; // 2-byte count, then the payload
};
