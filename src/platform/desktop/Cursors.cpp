/*
 * Provides cursor handles that are simply addresses of static records, so nothing is allocated or
 * freed. Loading picks a record, by id for system cursors or one shared record for modules, and
 * SetCursor and GetCursor pass the chosen handle through a single atomic. systemCursorIdOf goes
 * the other way and turns a handle back into its id.
 */
#include "platform/desktop/Cursors.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/resources/Resources.h"

#include <array>
#include <atomic>

namespace win {
namespace {

struct CursorRecord {
    WORD id; // system cursor id, 0 for a module's cursor
};

constexpr std::array<WORD, 14> kSystemIds{32512, 32513, 32514, 32515, 32516, 32640, 32641,
                                          32642, 32643, 32644, 32645, 32646, 32648, 32649};

// Built once on first use and never moved afterwards, which handles rely on because they point
// into the array. The extra slot at the end holds IDC_APPSTARTING, which makes 15 records.
std::array<CursorRecord, kSystemIds.size() + 1>& systemCursors() noexcept {
    static std::array<CursorRecord, kSystemIds.size() + 1> records = [] {
        std::array<CursorRecord, kSystemIds.size() + 1> made{};
        for (std::size_t i = 0; i < kSystemIds.size(); ++i) {
            made[i].id = kSystemIds[i];
        }
        made[kSystemIds.size()].id = IDC_APPSTARTING;
        return made;
    }();
    return records;
}

HCURSOR systemCursor(WORD id) noexcept {
    for (CursorRecord& record : systemCursors()) {
        if (record.id == id) {
            return reinterpret_cast<HCURSOR>(&record);
        }
    }
    return nullptr;
}

// The desktop starts with the arrow.
std::atomic<HCURSOR>& current() noexcept {
    static std::atomic<HCURSOR> cursor{systemCursor(IDC_ARROW)};
    return cursor;
}

// A module's cursors share one record: the desktop shows no shapes, only
// whether a cursor of a module or of the system is current.
constinit CursorRecord gModuleCursor{0};

} // namespace

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::LoadCursorW)) {
        return nullptr;
    }
    if (module == nullptr) {
        // Without a module, name must be an integer id. A string name or an unlisted id ends in
        // the same error.
        const HCURSOR cursor =
            IS_INTRESOURCE(name)
                ? systemCursor(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)))
                : nullptr;
        if (cursor == nullptr) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        }
        return cursor;
    }
    // The lookup only proves that the module has such a cursor group; the resource found is not
    // read.
    if (FindResourceW(module, name, MAKEINTRESOURCEW(RT_GROUP_CURSOR_ID)) == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(&gModuleCursor);
}

// The sizes and flags are ignored. Cursors go through LoadCursorW, so a fault armed for that
// function fails this one as well.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int, int, UINT) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::LoadImageW)) {
        return nullptr;
    }
    if (type != IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(LoadCursorW(module, name));
}

HCURSOR SetCursor(HCURSOR cursor) noexcept {
    // Swaps in one step, so of two threads setting at once each gets the cursor it really
    // replaced. Null is accepted and becomes the current cursor.
    return current().exchange(cursor);
}

HCURSOR GetCursor() noexcept {
    return current().load();
}

// The records are static, so there is nothing to release, and a handle stays usable afterwards.
BOOL DestroyCursor(HCURSOR) noexcept {
    return TRUE;
}

WORD systemCursorIdOf(HCURSOR cursor) noexcept {
    for (const CursorRecord& record : systemCursors()) {
        // Only addresses are compared and the handle is never dereferenced, so null, a module's
        // cursor or a foreign value just yields 0.
        if (reinterpret_cast<HCURSOR>(const_cast<CursorRecord*>(&record)) == cursor) {
            return record.id;
        }
    }
    return 0;
}

} // namespace win
