/*
 * Measures a dialog's scale once, then converts sizes and rectangles both ways. Units become
 * pixels through MapDialogRect on the stored dialog, while pixels become units by division with
 * the two stored factors. Hence initDialogConversions has to run first in either direction.
 */
#include "system/desktop/DialogConversion.h"

#include "platform/desktop/Dialogs.h"
#include "platform/desktop/Windows.h"

namespace {

// A large measure keeps whole-pixel rounding out of the factors: if 100000 units map to 150000
// pixels, the factor is 1.5, and 10 pixels then give 6 units.
constexpr win::LONG kMeasure = 100000;

// Pixels to units; 0 while no factor is known, rather than a division by zero.
win::LONG toUnits(win::LONG pixels, double factor) noexcept {
    return factor != 0.0 ? static_cast<win::LONG>(pixels / factor) : 0;
}

} // namespace

DialogConversion::~DialogConversion() = default;

void DialogConversion::initDialogConversions(win::HWND dialog) {
    // A live dialog keeps its factors; once its window is gone, the next call measures the new
    // dialog.
    if (m_dialog != nullptr && win::IsWindow(m_dialog)) {
        return;
    }
    m_dialog = dialog;
    win::RECT measure{0, 0, kMeasure, kMeasure};
    win::MapDialogRect(dialog, &measure);
    m_pixelsPerHorizontalUnit = measure.right / static_cast<double>(kMeasure);
    m_pixelsPerVerticalUnit = measure.bottom / static_cast<double>(kMeasure);
}

win::RECT DialogConversion::dialogUnitsToPixels(const win::RECT& rect) const {
    win::RECT copy = rect;
    win::MapDialogRect(m_dialog, &copy);
    return copy;
}

win::SIZE DialogConversion::dialogUnitsToPixels(const win::SIZE& size) const {
    win::RECT rect{0, 0, size.cx, size.cy};
    win::MapDialogRect(m_dialog, &rect);
    return win::SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

win::RECT DialogConversion::pixelsToDialogUnits(const win::RECT& rect) const {
    return win::RECT{toUnits(rect.left, m_pixelsPerHorizontalUnit),
                     toUnits(rect.top, m_pixelsPerVerticalUnit),
                     toUnits(rect.right, m_pixelsPerHorizontalUnit),
                     toUnits(rect.bottom, m_pixelsPerVerticalUnit)};
}

win::SIZE DialogConversion::pixelsToDialogUnits(const win::SIZE& size) const {
    return win::SIZE{toUnits(size.cx, m_pixelsPerHorizontalUnit),
                     toUnits(size.cy, m_pixelsPerVerticalUnit)};
}
