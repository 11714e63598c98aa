// A scoped change of the mouse cursor: the constructor makes the named cursor
// current (when there is a current cursor and the named one loads) and the
// destructor puts the one it replaced back.
#pragma once

#include "CorvaneExport.h"
#include "platform/desktop/WindowTypes.h"

class KELVO_API MouseCursor {
public:
    // A null module with a system cursor id (IDC_WAIT, ...) names the
    // system's cursors.
    MouseCursor(const win::WCHAR* cursorName, win::HINSTANCE module);
    ~MouseCursor();
    MouseCursor(const MouseCursor&) = delete;
    MouseCursor& operator=(const MouseCursor&) = delete;

private:
    win::HCURSOR m_previousCursor = nullptr;
    bool m_restore = false;
};
