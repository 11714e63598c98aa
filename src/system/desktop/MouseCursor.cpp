/*
 * Swaps the cursor on construction and undoes it on destruction if m_restore is set.
 */
#include "system/desktop/MouseCursor.h"

#include "platform/desktop/Cursors.h"

MouseCursor::MouseCursor(const win::WCHAR* cursorName, win::HINSTANCE module) {
    const win::HCURSOR current = win::GetCursor();
    if (current == nullptr) {
        return;
    }
    m_previousCursor = current;
    m_restore = true;
    // If loading fails, m_previousCursor remains the cursor found at construction.
    if (const win::HCURSOR loaded = win::LoadCursorW(module, cursorName)) {
        m_previousCursor = win::SetCursor(loaded);
    }
}

MouseCursor::~MouseCursor() {
    if (m_restore) {
        win::SetCursor(m_previousCursor);
    }
}
