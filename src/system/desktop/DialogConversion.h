// Conversion between a dialog's units and pixels. The first dialog given to
// initDialogConversions is kept while it exists; its pixels per dialog unit
// are measured once through MapDialogRect. Before any dialog is known both
// factors are 0, and pixel conversions answer zeros.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

class KELVO_API DialogConversion {
public:
    DialogConversion() noexcept = default;
    DialogConversion(const DialogConversion&) noexcept = default;
    DialogConversion& operator=(const DialogConversion&) noexcept = default;
    virtual ~DialogConversion();

    void initDialogConversions(win::HWND dialog);
    win::RECT dialogUnitsToPixels(const win::RECT& rect) const;
    win::SIZE dialogUnitsToPixels(const win::SIZE& size) const;
    // Each coordinate divided by its factor, truncated toward zero.
    win::RECT pixelsToDialogUnits(const win::RECT& rect) const;
    win::SIZE pixelsToDialogUnits(const win::SIZE& size) const;

private:
    win::HWND m_dialog = nullptr;
    double m_pixelsPerHorizontalUnit = 0.0;
    double m_pixelsPerVerticalUnit = 0.0;
};
