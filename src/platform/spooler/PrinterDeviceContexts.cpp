/*
 * Offers raw printing through device contexts built on printer handles. CreateDCW opens the queue
 * and registers a DeviceContext under a fresh HDC value; the later calls look that value up and
 * forward to the spooler's document functions. A document must be started before PASSTHROUGH data
 * is taken or the document ended. The registry and each context have their own mutex, and lookups
 * hand out shared pointers, so a context removed by DeleteDC lives on until a call still using it
 * returns.
 */
#include "platform/spooler/PrinterDeviceContexts.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/JobControl.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/PrinterHandles.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace win {

namespace {

// Owns one printer handle and the state of the document on it. The mutex covers the document flag
// and the recorded blocks, and is held across the spooler calls so that both stay in step with the
// printer.
class DeviceContext {
public:
    explicit DeviceContext(HANDLE printer) noexcept : printer_(printer) {}
    // An open document is ended first, because that needs the handle which ClosePrinter then gives
    // up.
    ~DeviceContext() {
        if (inDocument_) {
            EndDocPrinter(printer_);
        }
        ClosePrinter(printer_);
    }
    // A copy would close the same printer handle a second time.
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    int startDocument(const DOCINFOW& info) {
        const std::lock_guard<std::mutex> held(mutex_);
        // DOC_INFO_1W takes writable text pointers, so the caller's constant texts are copied into
        // strings that live until StartDocPrinterW returns. A null document name becomes an empty
        // one.
        std::u16string name = info.lpszDocName != nullptr ? info.lpszDocName : u"";
        std::u16string datatype = info.lpszDatatype != nullptr ? info.lpszDatatype : u"RAW";
        DOC_INFO_1W document{name.data(), nullptr, datatype.data()};
        const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&document));
        // Job id 0 means failure; inDocument_ is left as it was, and the last error is the one
        // StartDocPrinterW set.
        if (job == 0) {
            return SP_ERROR;
        }
        inDocument_ = true;
        return static_cast<int>(job);
    }

    int endDocument() noexcept {
        const std::lock_guard<std::mutex> held(mutex_);
        if (!inDocument_) {
            SetLastError(ERROR_SPL_NO_STARTDOC);
            return SP_ERROR;
        }
        // Cleared before the call, so the document counts as ended even if EndDocPrinter fails,
        // and the destructor does not try to end it again.
        inDocument_ = false;
        return EndDocPrinter(printer_) ? 1 : SP_ERROR;
    }

    // The block carries its own length in its first two bytes, and the caller must have that many
    // bytes readable behind them.
    int passThrough(const BYTE* block) {
        const std::lock_guard<std::mutex> held(mutex_);
        if (!inDocument_) {
            SetLastError(ERROR_SPL_NO_STARTDOC);
            return SP_ERROR;
        }
        // The low byte comes first: 0x34 0x12 gives 0x1234, or 4660 bytes of data, and the
        // recorded block is 4662 bytes long because it keeps the two length bytes.
        const DWORD count = block[0] | (DWORD{block[1]} << 8);
        // Recorded before the write, so a block whose write fails still shows up in blocks().
        blocks_.emplace_back(block, block + 2 + count);
        DWORD written = 0;
        // The printer gets the data without the length bytes; a short write counts as a failure.
        if (!WritePrinter(printer_, const_cast<BYTE*>(block + 2), count, &written) ||
            written != count) {
            return SP_ERROR;
        }
        return static_cast<int>(count);
    }

    // Returns a copy, which the caller can read after the mutex is released.
    std::vector<std::vector<BYTE>> blocks() {
        const std::lock_guard<std::mutex> held(mutex_);
        return blocks_;
    }

private:
    std::mutex mutex_;
    HANDLE printer_;
    bool inDocument_ = false;
    std::vector<std::vector<BYTE>> blocks_;
};

// The open device contexts; a value names one for as long as it is open and
// is never handed out again.
class DeviceContexts {
public:
    static DeviceContexts& instance() noexcept {
        static DeviceContexts contexts;
        return contexts;
    }
    HDC add(std::shared_ptr<DeviceContext> context) {
        const std::lock_guard<std::mutex> held(mutex_);
        const std::uintptr_t value = next_;
        // Values only go up, 0x4DC0000 then 0x4DC0010 and so on, so a stale HDC does not come to
        // name a newer context.
        next_ += 16;
        contexts_.emplace(value, std::move(context));
        return reinterpret_cast<HDC>(value);
    }
    std::shared_ptr<DeviceContext> find(HDC dc) {
        const std::lock_guard<std::mutex> held(mutex_);
        const auto found = contexts_.find(reinterpret_cast<std::uintptr_t>(dc));
        return found != contexts_.end() ? found->second : nullptr;
    }
    std::shared_ptr<DeviceContext> remove(HDC dc) {
        const std::lock_guard<std::mutex> held(mutex_);
        const auto found = contexts_.find(reinterpret_cast<std::uintptr_t>(dc));
        if (found == contexts_.end()) {
            return nullptr;
        }
        // Moved out and returned so that the context's destructor, which calls the spooler, does
        // not run while this registry's mutex is held.
        std::shared_ptr<DeviceContext> context = std::move(found->second);
        contexts_.erase(found);
        return context;
    }

private:
    std::mutex mutex_;
    std::uintptr_t next_ = 0x4DC0000;
    std::unordered_map<std::uintptr_t, std::shared_ptr<DeviceContext>> contexts_;
};

std::shared_ptr<DeviceContext> contextOf(HDC dc) {
    std::shared_ptr<DeviceContext> context = DeviceContexts::instance().find(dc);
    if (context == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return context;
}

} // namespace

HDC CreateDCW(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW*) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CreateDCW)) {
        return nullptr;
    }
    try {
        // OpenPrinterW takes a writable name, hence the copy. A null device becomes an empty name,
        // which OpenPrinterW refuses with ERROR_INVALID_PRINTER_NAME.
        std::u16string name = device != nullptr ? device : u"";
        HANDLE printer = nullptr;
        if (!OpenPrinterW(name.data(), &printer, nullptr)) {
            return nullptr;
        }
        auto context = std::make_shared<DeviceContext>(printer);
        return DeviceContexts::instance().add(std::move(context));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

int StartDocW(HDC dc, const DOCINFOW* info) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::StartDocW)) {
        return SP_ERROR;
    }
    try {
        const std::shared_ptr<DeviceContext> context = contextOf(dc);
        if (context == nullptr) {
            return SP_ERROR;
        }
        // Output to a file is not supported, so a non-null lpszOutput is refused like a null info.
        if (info == nullptr || info->lpszOutput != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return SP_ERROR;
        }
        return context->startDocument(*info);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
}

int EndDoc(HDC dc) noexcept {
    try {
        const std::shared_ptr<DeviceContext> context = contextOf(dc);
        return context != nullptr ? context->endDocument() : SP_ERROR;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
}

int Escape(HDC dc, int escape, int, LPCSTR input, LPVOID) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::Escape)) {
        return SP_ERROR;
    }
    try {
        const std::shared_ptr<DeviceContext> context = contextOf(dc);
        if (context == nullptr) {
            return SP_ERROR;
        }
        switch (escape) {
        case QUERYESCSUPPORT: {
            if (input == nullptr) {
                return 0;
            }
            int asked = 0;
            // Copied byte by byte because input is a character pointer and need not be aligned for
            // an int.
            std::memcpy(&asked, input, sizeof asked);
            return asked == QUERYESCSUPPORT || asked == PASSTHROUGH ? 1 : 0;
        }
        case PASSTHROUGH:
            if (input == nullptr) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return SP_ERROR;
            }
            return context->passThrough(reinterpret_cast<const BYTE*>(input));
        default:
            return 0;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
}

BOOL DeleteDC(HDC dc) noexcept {
    try {
        // Drops the registry's reference. The destructor ends an open document and closes the
        // printer at once, or when the last call still holding the context returns.
        if (DeviceContexts::instance().remove(dc) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

namespace machine {

std::vector<std::vector<BYTE>> passThroughBlocks(HDC dc) {
    // Uses find rather than contextOf, so an unknown dc leaves the last error alone and simply
    // gives an empty list.
    const std::shared_ptr<DeviceContext> context = DeviceContexts::instance().find(dc);
    return context != nullptr ? context->blocks() : std::vector<std::vector<BYTE>>();
}

} // namespace machine

} // namespace win
