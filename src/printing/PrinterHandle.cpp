// Printer: handles, their ownership and the opens.
#include "printing/Printer.h"

#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/kernel/LastError.h"

#include <atomic>

// The ownership that the copies of an owning Printer share: the last holder
// to let go closes the handle, unless it was handed over to a caller.
class Printer::SharedOwnership {
public:
    // If allocating this object fails, no destructor runs and the handle stays open, which is why
    // the functions that open one close it themselves when KeepOwned throws.
    explicit SharedOwnership(win::HANDLE printer) noexcept : handle_(printer) {}
    ~SharedOwnership() {
        // The acquire load pairs with the release store in disown(), so a hand-over made on
        // another thread is seen here before the handle would be closed.
        if (closeAtEnd_.load(std::memory_order_acquire) && IsValidHandle(handle_)) {
            win::ClosePrinter(handle_);
        }
    }
    // A second object for the same handle would close it twice; sharing goes through the
    // shared_ptr instead.
    SharedOwnership(const SharedOwnership&) = delete;
    SharedOwnership& operator=(const SharedOwnership&) = delete;

    // The handle was closed, or its caller closes it: no holder closes it.
    void disown() noexcept { closeAtEnd_.store(false, std::memory_order_release); }

private:
    win::HANDLE handle_;
    std::atomic<bool> closeAtEnd_{true};
};

namespace {

win::PRINTER_DEFAULTSW allAccessDefaults() noexcept {
    return win::PRINTER_DEFAULTSW{nullptr, nullptr, win::PRINTER_ALL_ACCESS};
}

// The handle OpenPrinterW gives, or null with the last-error value set.
win::HANDLE openQueue(const win::WCHAR* queueName, win::PRINTER_DEFAULTSW* defaults) noexcept {
    // Failure is told by null, while Printer itself uses INVALID_HANDLE_VALUE for having no
    // handle; IsValidHandle refuses both.
    win::HANDLE printer = nullptr;
    if (!win::OpenPrinterW(const_cast<win::LPWSTR>(queueName), &printer, defaults)) {
        return nullptr;
    }
    return printer;
}

} // namespace

Printer::Printer() noexcept : handle_(win::INVALID_HANDLE_VALUE), owned_(false) {}

// The handle is borrowed: this object does not close it, and whoever passed it must keep it open
// while it is used here.
Printer::Printer(win::HANDLE printer) noexcept : handle_(printer), owned_(false) {}

Printer::Printer(const win::WCHAR* queueName, bool allAccess) : handle_(nullptr), owned_(false) {
    // The defaults are needed just during the open, so a local is enough. A failed open throws out
    // of the constructor.
    win::PRINTER_DEFAULTSW defaults = allAccessDefaults();
    CreateHandle(queueName, allAccess ? &defaults : nullptr);
}

// The copy of an owning Printer gets its own share of the same handle, so either may be destroyed
// first.
Printer::Printer(const Printer& other) noexcept = default;

Printer& Printer::operator=(const Printer& other) noexcept {
    if (this != &other) {
        // The target's own share goes; the handle closes only when no copy
        // still holds it.
        handle_ = other.handle_;
        owned_ = other.owned_;
        ownership_ = other.ownership_;
    }
    return *this;
}

Printer::~Printer() {
    ReleaseOwnedHandle();
}

// Drops this object's share, which closes the handle if it was the last one and was not handed
// over. A borrowed handle is left in place.
void Printer::ReleaseOwnedHandle() noexcept {
    if (owned_ && IsValidHandle(handle_)) {
        ownership_.reset();
        handle_ = win::INVALID_HANDLE_VALUE;
        owned_ = false;
    }
}

void Printer::KeepOwned(win::HANDLE printer) {
    // The allocation comes first because it can throw: the object then still holds its earlier
    // handle, and the caller still has the new one to close. The steps after it do not throw.
    std::shared_ptr<SharedOwnership> ownership = std::make_shared<SharedOwnership>(printer);
    ReleaseOwnedHandle();
    handle_ = printer;
    owned_ = true;
    ownership_ = std::move(ownership);
}

// Callers pass the error as a value because the formatting here may change the last-error value;
// it is put back just before the throw. They rely on this function not returning, as they would
// otherwise go on with a null handle.
void Printer::RaiseOpenFailure(const char* function, const char* format,
                               const win::WCHAR* queueName, win::DWORD error) {
    const CXString name = queueName != nullptr ? CXString(queueName) : CXString(u"NULL");
    const std::string errorText = DebugUtilities::formatLastErrorDisplayString(error, false);
    win::SetLastError(error);
    kelvoThrow<CPExceptionPrinterFailure>(KELVO_THROW_SITE("CPExceptionPrinterFailure", function),
                                          format, name, errorText);
}

win::HANDLE Printer::CreateHandle(const win::WCHAR* queueName, win::PRINTER_DEFAULTSW* defaults) {
    const win::HANDLE printer = openQueue(queueName, defaults);
    if (printer == nullptr) {
        RaiseOpenFailure("Printer::CreateHandle",
                         "Printer::CreateHandle(LPCTSTR %s, PRINTER_DEFAULTS*): OpenPrinter API "
                         "failed with Windows error %s!",
                         queueName, win::GetLastError());
    }
    try {
        KeepOwned(printer);
    } catch (...) {
        // KeepOwned throws before it has taken the handle, so nothing else would close it.
        win::ClosePrinter(printer);
        throw;
    }
    return printer;
}

win::HANDLE Printer::CreateHandle(const win::WCHAR* queueName) {
    return CreateHandle(queueName, nullptr);
}

// Opens a separate handle to the same queue, found through the name that other reports. The caller
// keeps other.
win::HANDLE Printer::CreateHandle(win::HANDLE other, win::PRINTER_DEFAULTSW* defaults) {
    // Opening anew would drop this object's share and could close the very handle the caller
    // passed. A borrowed handle that equals handle_ is accepted.
    if (owned_ && other == handle_) {
        kelvoThrow<CPExceptionPrinterFailure>(
            KELVO_THROW_SITE("CPExceptionPrinterFailure", "Printer::CreateHandle"),
            "Printer::CreateHandle(HANDLE, PRINTER_DEFAULTS*): Called with the handle already "
            "owned by this printer object. Failed!");
    }
    CXString queueName;
    if (!GetPrinterName(other, queueName)) {
        kelvoThrow<CPExceptionPrinterFailure>(
            KELVO_THROW_SITE("CPExceptionPrinterFailure", "Printer::CreateHandle"),
            "Printer::CreateHandle(HANDLE, PRINTER_DEFAULTS*): failed!");
    }
    return CreateHandle(static_cast<const win::WCHAR*>(queueName), defaults);
}

win::HANDLE Printer::CreateAllAccessHandle(const win::WCHAR* queueName) {
    win::PRINTER_DEFAULTSW defaults = allAccessDefaults();
    return CreateHandle(queueName, &defaults);
}

win::HANDLE Printer::CreateAllAccessHandle(win::HANDLE other) {
    win::PRINTER_DEFAULTSW defaults = allAccessDefaults();
    return CreateHandle(other, &defaults);
}

// Like CreateHandle, but a failed open gives INVALID_HANDLE_VALUE and leaves the object's earlier
// handle in place. It can still throw when the share cannot be allocated.
win::HANDLE Printer::TryToCreateHandle(const win::WCHAR* queueName,
                                       win::PRINTER_DEFAULTSW* defaults) {
    const win::HANDLE printer = openQueue(queueName, defaults);
    if (printer == nullptr) {
        return win::INVALID_HANDLE_VALUE;
    }
    try {
        KeepOwned(printer);
    } catch (...) {
        win::ClosePrinter(printer);
        throw;
    }
    return printer;
}

win::HANDLE Printer::TryToCreateHandle(const win::WCHAR* queueName) {
    return TryToCreateHandle(queueName, nullptr);
}

win::HANDLE Printer::CreateGreatestAccessHandleAllowed(const win::WCHAR* queueName) {
    win::PRINTER_DEFAULTSW defaults = allAccessDefaults();
    win::HANDLE printer = openQueue(queueName, &defaults);
    if (printer == nullptr) {
        // The first failure leads here whatever its cause, and an error raised below is that of
        // this second open. The result does not tell which access was granted.
        printer = openQueue(queueName, nullptr);
    }
    if (printer == nullptr) {
        RaiseOpenFailure("Printer::CreateGreatestAccessHandleAllowed",
                         "Printer::CreateGreatestAccessHandleAllowed(%s): OpenPrinter API failed "
                         "with Windows error %s!",
                         queueName, win::GetLastError());
    }
    try {
        KeepOwned(printer);
    } catch (...) {
        win::ClosePrinter(printer);
        throw;
    }
    return printer;
}

// With releaseOwnership the caller must close the result. This object goes on using the handle as
// a borrowed one, so it must not be used here after that.
win::HANDLE Printer::GetPrinterHandle(bool releaseOwnership) {
    if (!IsValidHandle(handle_)) {
        return win::INVALID_HANDLE_VALUE;
    }
    if (releaseOwnership && owned_) {
        // Every copy lets go of it too: the caller closes it.
        ownership_->disown();
        ownership_.reset();
        owned_ = false;
    }
    return handle_;
}

void Printer::SetPrinterHandle(win::HANDLE printer, bool takeOwnership) {
    if (owned_ && printer == handle_) {
        // The handle this object owns, handed back: closing it first would
        // leave the object holding a closed handle.
        if (!takeOwnership) {
            GetPrinterHandle(true);
        }
        return;
    }
    // Allocated before the old handle is released, so a failure changes nothing. A handle so far
    // borrowed here can also be passed again with takeOwnership, and then becomes owned.
    std::shared_ptr<SharedOwnership> ownership =
        takeOwnership ? std::make_shared<SharedOwnership>(printer) : nullptr;
    ReleaseOwnedHandle();
    handle_ = printer;
    owned_ = takeOwnership;
    ownership_ = std::move(ownership);
}

// The result says whether the object owned a handle on entry, not whether closing it worked.
bool Printer::ClosePrinterHandleIfOwned() {
    const bool wasOwned = owned_;
    if (!owned_ || !IsValidHandle(handle_)) {
        return wasOwned;
    }
    if (ownership_.use_count() > 1) {
        // Other copies still use it: this one lets go of its share.
        ReleaseOwnedHandle();
        return wasOwned;
    }
    // Closed directly instead of through the share, so that a failure can be seen; the object then
    // stays the owner and the close can be tried again. After success disown() must come before
    // reset(), or the share's destructor would close the handle a second time.
    if (win::ClosePrinter(handle_)) {
        ownership_->disown();
        ownership_.reset();
        handle_ = win::INVALID_HANDLE_VALUE;
        owned_ = false;
    }
    return wasOwned;
}

bool Printer::IsValidHandle(win::HANDLE printer) noexcept {
    return printer != nullptr && printer != win::INVALID_HANDLE_VALUE;
}

bool Printer::IsValidHandle() const noexcept {
    return IsValidHandle(handle_);
}
