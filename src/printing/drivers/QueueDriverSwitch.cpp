/*
 * Changes the driver of one print queue, checks the result and tries to restore the old driver
 * when the change fails. run drives it: open the queue, make sure the driver is installed, save
 * the queue's level-8 and level-2 data, write the new driver, confirm it, roll back if needed,
 * then word the outcome and store a flag on the queue. The steps pass their results on through
 * member flags and the saved blocks, so their order matters. The readable account gathers in
 * text_, where some steps add a sentence and others replace what was there.
 */
#include "printing/drivers/QueueDriverSwitch.h"

#include "errors/DebugUtilities.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/PrinterDrivers.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/PrintDriver.h"
#include "printing/drivers/ConfigurationToolRun.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

constexpr win::DWORD kPrinterAllAccess = 0x000F000C;
constexpr std::size_t kLevel2Bytes = sizeof(win::PRINTER_INFO_2W);
constexpr win::DWORD kUsableLevel8Bytes = 8;
constexpr win::DWORD kFullDeviceModeBytes = 220;
constexpr const win::WCHAR* kResultValue = u"xModelSwitchResult";

// The arguments pass through a C variable argument list, so callers must cast each CXString to a
// plain pointer first. %s takes wide text here and %S the narrow text of lastErrorText.
CXString sentence(const win::WCHAR* format, ...) {
    CXString text;
    std::va_list arguments;
    va_start(arguments, format);
    text.FormatV(format, arguments);
    va_end(arguments);
    return text;
}

// Sentences follow each other with one space between them.
void appendSentence(CXString& text, const CXString& next) {
    if (text.IsEmpty()) {
        text = next;
    } else {
        // The joined text is finished as a new string before it is assigned, so text can safely be
        // one of its own arguments.
        text = sentence(u"%s %s", static_cast<const win::WCHAR*>(text),
                        static_cast<const win::WCHAR*>(next));
    }
}

// Reads the thread's last error, so it must be called before another system call replaces the
// value.
std::string lastErrorText() {
    return DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), false);
}

// The level-2 record of a block, when the block holds a whole one.
bool level2Of(const ByteBuffer& block, win::PRINTER_INFO_2W& record) {
    if (block.size() < kLevel2Bytes) {
        return false;
    }
    // Only the record is copied: its string pointers still lead into the block, which must stay
    // alive and unchanged while the record is used. When the block is too short, record is left as
    // it was.
    std::memcpy(&record, block.data(), kLevel2Bytes);
    return true;
}

// A trial opening only: the handle is closed at once and the queue_ handle is not involved.
bool opensWithAllAccess(const CXString& queueName) {
    std::u16string name(static_cast<const win::WCHAR*>(queueName));
    win::PRINTER_DEFAULTSW defaults{nullptr, nullptr, kPrinterAllAccess};
    win::HANDLE printer = nullptr;
    if (!win::OpenPrinterW(name.data(), &printer, &defaults) || !Printer::IsValidHandle(printer)) {
        return false;
    }
    win::ClosePrinter(printer);
    return true;
}

} // namespace

// Null names become empty texts, so the later steps never meet a null pointer.
QueueDriverSwitch::QueueDriverSwitch(const win::WCHAR* queueName, const win::WCHAR* driverName)
    : queueName_(queueName != nullptr ? queueName : u""),
      driverName_(driverName != nullptr ? driverName : u"") {}

bool QueueDriverSwitch::run() {
    // Each step depends on the one before: installing may need the open queue to find the current
    // driver's package, and the queue is read only once the driver is dealt with.
    if (open() && installDriverWhenNeeded()) {
        readQueue();
    }
    // When an earlier step failed, currentDriver_ has not been read from the queue, so a named
    // driver does not match and the steps below word the failure.
    if (currentDriver_.Compare(driverName_) == 0) {
        text_ = sentence(u"UD: Not switching model. Current driver, '%s', already matches "
                         u"requested driver, '%s' for printer: '%s'.",
                         static_cast<const win::WCHAR*>(currentDriver_),
                         static_cast<const win::WCHAR*>(driverName_),
                         static_cast<const win::WCHAR*>(queueName_));
        queue_.ClosePrinterHandleIfOwned();
        return false;
    }
    // rollBack goes by the flags switchDriver leaves, finalSentence by the roll-back's outcome,
    // and the stored flag by the final succeeded_. The handle is closed last because all of them
    // use it.
    switchDriver();
    rollBack();
    finalSentence();
    storeResultFlag();
    queue_.ClosePrinterHandleIfOwned();
    return succeeded_;
}

bool QueueDriverSwitch::open() {
    win::PRINTER_DEFAULTSW defaults{nullptr, nullptr, kPrinterAllAccess};
    // Full access is asked for at the start because the same handle later writes the driver, the
    // device mode and the result flag.
    if (!Printer::IsValidHandle(queue_.TryToCreateHandle(queueName_, &defaults))) {
        add(sentence(u"UD: Failed to open printer handle for '%s'. So unable to switch drivers.",
                     static_cast<const win::WCHAR*>(queueName_)));
        return false;
    }
    return true;
}

bool QueueDriverSwitch::installDriverWhenNeeded() {
    if (PrintDriver::IsDriverInstalled(driverName_)) {
        return true;
    }
    // The answer is an HRESULT, so 0 and above mean success.
    bool installed =
        win::InstallPrinterDriverFromPackageW(nullptr, nullptr, driverName_, nullptr, 0) >= 0;
    if (!installed) {
        // The second way uses the tool in the extension package of the driver the queue has now,
        // not of the one requested. That is why the queue must already be open.
        const CXString driverId =
            PrintDriver::GetV4PrinterDriverIDByReverseEngineering(queue_.GetPrinterHandle(false));
        installed = ConfigurationToolRun::installDriver(
            PrintDriver::GetV4PrinterExtensionPkgFolderPath(driverId), driverName_);
    }
    if (!installed) {
        add(sentence(u"UD: InstallPrinterDriverFromPackage failed for '%s'. So unable to switch "
                     u"'%s' to that driver.",
                     static_cast<const win::WCHAR*>(driverName_),
                     static_cast<const win::WCHAR*>(queueName_)));
        return false;
    }
    if (!PrintDriver::IsDriverInstalled(driverName_)) {
        add(sentence(u"UD: InstallPrinterDriverFromPackage failed silently for '%s'. So unable to "
                     u"switch '%s' to that driver.",
                     static_cast<const win::WCHAR*>(driverName_),
                     static_cast<const win::WCHAR*>(queueName_)));
    }
    return true;
}

void QueueDriverSwitch::readQueue() {
    // Level 8 is saved only for a later restore of the device mode, so failing to read it does not
    // stop the switch. It has to be read before anything is written to the queue.
    level8Usable_ =
        queue_.GetPrinterInfo(8, savedLevel8_) && savedLevel8_.size() >= kUsableLevel8Bytes;
    // Level 2 is required: it names the current driver and is the record written back with only
    // some fields changed, both for the switch and for the roll-back.
    level2Read_ = queue_.GetPrinterInfo(2, savedLevel2_);
    if (!level2Read_) {
        text_ = sentence(u"UD: Failed preparing to change driver for '%s' to '%s'. Could not read "
                         u"#2. Will not try to switch drivers. Error: %S",
                         static_cast<const win::WCHAR*>(queueName_),
                         static_cast<const win::WCHAR*>(driverName_), lastErrorText().c_str());
        return;
    }
    // A block too short for the record names no driver (and is refused below).
    win::PRINTER_INFO_2W record{};
    if (level2Of(savedLevel2_, record) && record.pDriverName != nullptr) {
        currentDriver_ = record.pDriverName;
    }
}

void QueueDriverSwitch::switchDriver() {
    // The read succeeded but the block can't hold a whole record. Clearing level2Read_ sends this
    // case through the same refusal as a failed read.
    if (level2Read_ && savedLevel2_.size() < kLevel2Bytes) {
        text_ = sentence(u"UD: Failed preparing to change driver for '%s' to '%s'. Invalid buffer "
                         u"size, %u, returned when read #2. Will not try to switch drivers.",
                         static_cast<const win::WCHAR*>(queueName_),
                         static_cast<const win::WCHAR*>(driverName_),
                         static_cast<unsigned>(savedLevel2_.size()));
        level2Read_ = false;
    }
    if (!level2Read_) {
        return;
    }
    succeeded_ = WriteNewDriverToQueue(queue_, savedLevel2_, queueName_, driverName_, text_);
    // Set even when the write failed, because the queue may have been touched by then;
    // finalSentence uses it to tell "no changes made" from a roll-back.
    attempted_ = true;
    // Must come before the device mode check, since it can withdraw the success that the check
    // depends on.
    confirmSwitch();
    if (succeeded_) {
        checkNewDeviceMode();
    }
}

// Reads the driver name back from the queue instead of relying on the write's own answer. If the
// name can't be read, succeeded_ keeps the value the write gave it.
void QueueDriverSwitch::confirmSwitch() {
    ByteBuffer block;
    win::PRINTER_INFO_2W record{};
    if (!queue_.GetPrinterInfo(2, block) || !level2Of(block, record) ||
        record.pDriverName == nullptr) {
        return;
    }
    const CXString named(record.pDriverName);
    // Switching from A to B and reading back A sets unchanged_, so there is nothing to roll back.
    // Reading back C withdraws the success too, but leaves unchanged_ false, and the roll-back
    // goes ahead.
    unchanged_ = named.Compare(currentDriver_) == 0;
    if (succeeded_ && named.Compare(driverName_) != 0) {
        succeeded_ = false;
        add(sentence(u"UD: Confirmation of model change to '%s' failed for '%s'.",
                     static_cast<const win::WCHAR*>(driverName_),
                     static_cast<const win::WCHAR*>(queueName_)));
    }
}

void QueueDriverSwitch::checkNewDeviceMode() {
    const win::DWORD size = queue_.GetSizeOfSystemDefaultDevmode();
    // A size of 100 ends here with its sentence; 220 or more goes on to the test for the OEM part.
    if (size < kFullDeviceModeBytes) {
        deviceModeSentence_ =
            sentence(u"UD: Failed changing driver for '%s' to '%s'. Devmode "
                     u"creation failed. Size is %u.",
                     static_cast<const win::WCHAR*>(queueName_),
                     static_cast<const win::WCHAR*>(driverName_), static_cast<unsigned>(size));
    } else if (!queue_.IsOemDmPresentInSystemDefaultDevmode()) {
        // Kept in a member of its own because finalSentence replaces text_ on success and would
        // otherwise lose this remark.
        deviceModeSentence_ = sentence(u"UD: Failed changing driver for '%s' to '%s'. creation of "
                                       u"the OEM portion of Devmode failed.",
                                       static_cast<const win::WCHAR*>(queueName_),
                                       static_cast<const win::WCHAR*>(driverName_));
    } else {
        return;
    }
    add(deviceModeSentence_);
    // The queue runs the new driver; it still counts as switched when it
    // opens as a queue should.
    if (!opensWithAllAccess(queueName_)) {
        // Replaces the sentences gathered so far, and with succeeded_ cleared the next step is the
        // roll-back.
        text_ = sentence(u"UD: Unable to open printer handle for '%s' after calling SetPrinter() "
                         u"to change the driver model failed.",
                         static_cast<const win::WCHAR*>(queueName_));
        deviceModeSentence_.Empty();
        succeeded_ = false;
    }
}

void QueueDriverSwitch::rollBack() {
    if (succeeded_ || unchanged_) {
        // Also true when there was nothing to undo: it means the queue has the driver it should
        // have, not that something was written.
        rolledBack_ = true;
        return;
    }
    if (!queue_.IsValidHandle()) {
        rolledBack_ = false;
        return;
    }
    win::HANDLE printer = queue_.GetPrinterHandle(false);
    // The same order as in the switch itself: the dummy device mode is set before the level-2
    // record with the driver name is written.
    Printer::SetDummySystemDefaultDevmode(printer);
    win::PRINTER_INFO_2W record{};
    // The record's pointers lead into savedLevel2_, so the old driver name comes from there and
    // the block must not have changed since readQueue.
    level2Of(savedLevel2_, record);
    record.pDevMode = nullptr;
    rolledBack_ = win::SetPrinterW(printer, 2, reinterpret_cast<win::BYTE*>(&record), 0) != 0;
}

void QueueDriverSwitch::finalSentence() {
    const auto* queue = static_cast<const win::WCHAR*>(queueName_);
    const auto* driver = static_cast<const win::WCHAR*>(driverName_);
    if (succeeded_) {
        // Success replaces whatever was gathered before, while the failure branches below add to
        // it and keep the reasons visible.
        text_ = sentence(u"UD: Successfully changed model for '%s' to '%s'.", queue, driver);
        // What was wrong with the new device mode stays visible after it.
        if (!deviceModeSentence_.IsEmpty()) {
            add(deviceModeSentence_);
        }
        return;
    }
    // An OEM part that is present counts as a restored device mode, so the saved level-8 data is
    // written back only when that part is missing. This has to follow rollBack, which puts a dummy
    // device mode in place.
    bool restored = queue_.IsOemDmPresentInSystemDefaultDevmode();
    if (!restored && level8Usable_ && queue_.IsValidHandle()) {
        restored = win::SetPrinterW(queue_.GetPrinterHandle(false), 8, savedLevel8_.data(), 0) != 0;
    }
    // Tested first because the roll-back flags say nothing useful when no write was tried. After
    // that come both parts restored, only the driver restored, and the driver not restored.
    if (!attempted_) {
        add(sentence(u"UD: Failed to change model for '%s' to '%s'. No changes have been made to "
                     u"the queue.",
                     queue, driver));
    } else if (rolledBack_ && restored) {
        add(sentence(u"UD: Failed to change model for '%s' to '%s'. However roll-back of the model "
                     u"appears to have succeeded. Most settings have been reverted to factory "
                     u"defaults.",
                     queue, driver));
    } else if (rolledBack_) {
        add(sentence(u"UD: Failed to change model for '%s' to '%s'. Roll-back of the model was "
                     u"attempted, but the devmode could not be recreated. The queue is probably "
                     u"now invalid.",
                     queue, driver));
    } else {
        add(sentence(u"UD: Failed to change model for '%s' to '%s'. Roll-back of the model "
                     u"failed. The queue is probably now invalid.",
                     queue, driver));
    }
}

void QueueDriverSwitch::storeResultFlag() {
    if (!queue_.IsValidHandle()) {
        return;
    }
    win::HANDLE printer = queue_.GetPrinterHandle(false);
    win::DWORD result = succeeded_ ? 1 : 0;
    ByteBuffer stored;
    win::DWORD type = 0;
    // The flag is written only when it differs: a stored REG_DWORD of the same size and bytes ends
    // the step without a write. A missing value, another type or another number leads to the write
    // below.
    if (Printer::GetPrinterDataExW(printer, Printer::GetPrinterDriverDataKeyName(), kResultValue,
                                   stored, type) &&
        type == win::REG_DWORD && stored.size() == sizeof result &&
        std::memcmp(stored.data(), &result, sizeof result) == 0) {
        return;
    }
    const win::DWORD status = win::SetPrinterDataExW(
        printer, Printer::GetPrinterDriverDataKeyName(), kResultValue, win::REG_DWORD,
        reinterpret_cast<win::BYTE*>(&result), sizeof result);
    // SetPrinterDataExW returns its error code instead of setting the last error, so the code is
    // put there by hand; success sets it to 0.
    win::SetLastError(status);
}

bool QueueDriverSwitch::WriteNewDriverToQueue(Printer& queue, const ByteBuffer& savedLevel2,
                                              const CXString& queueName, const CXString& driverName,
                                              CXString& text) {
    const auto append = [&text](const CXString& next) { appendSentence(text, next); };
    const auto* queueText = static_cast<const win::WCHAR*>(queueName);
    const auto* driverText = static_cast<const win::WCHAR*>(driverName);
    win::HANDLE printer = queue.GetPrinterHandle(false);
    // The device mode is replaced before the driver. If that fails, the level-2 record is not
    // written and the queue keeps its driver name.
    if (!Printer::IsValidHandle(printer) || !Printer::SetDummySystemDefaultDevmode(printer)) {
        append(sentence(u"UD: Failed preparing to change driver for '%s' to '%s'. Could not write "
                        u"#8. Will not try to switch drivers. Error: %S",
                        queueText, driverText, lastErrorText().c_str()));
        return false;
    }
    win::PRINTER_INFO_2W record{};
    // Starts from the saved record so that the queue's other settings, such as port and share
    // name, go back unchanged. savedLevel2 must outlive the write.
    level2Of(savedLevel2, record);
    // The record wants a writable string, so the name gets a local copy that lives until
    // SetPrinterW has returned.
    std::u16string newDriver(driverText);
    record.pDriverName = newDriver.data();
    // The saved device mode was read under the old driver, so it is not handed on with the new
    // one.
    record.pDevMode = nullptr;
    if (win::SetPrinterW(printer, 2, reinterpret_cast<win::BYTE*>(&record), 0)) {
        return true;
    }
    // The two branches differ only in wording: for this error the system's text is left out. Both
    // answer false, and the caller then decides on the roll-back.
    if (win::GetLastError() == win::ERROR_INVALID_DATA) {
        append(sentence(u"UD: Failed changing driver for '%s' to '%s'. Could not write #2.",
                        queueText, driverText));
    } else {
        append(sentence(u"UD: Failed changing driver for '%s' to '%s'. Could not write #2. "
                        u"Error: %S",
                        queueText, driverText, lastErrorText().c_str()));
    }
    return false;
}

void QueueDriverSwitch::add(const CXString& next) {
    appendSentence(text_, next);
}
