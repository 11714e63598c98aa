// Moves a print queue to another driver (a model switch) and says how it
// went: makes sure the driver is installed (through the family's
// configuration tool when the spooler cannot install it), writes the new
// driver into the queue, checks that the queue took it with a usable device
// mode, and rolls the queue back when it did not. The outcome is a text of
// "UD: " sentences and the flag "xModelSwitchResult" (REG_DWORD, 1 or 0) in
// the queue's "PrinterDriverData".
//
// The queue is written in this order only: a blank device mode (level 8),
// the new driver (level 2); on failure a blank device mode, the old level 2
// without its device mode, then the saved device mode when the driver's own
// part is missing.
#pragma once

#include "platform/WinTypes.h"
#include "printing/Printer.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

class QueueDriverSwitch {
public:
    QueueDriverSwitch(const win::WCHAR* queueName, const win::WCHAR* driverName);

    // Runs the switch; whether it succeeded. The queue handle is closed when
    // it returns.
    bool run();
    const CXString& text() const noexcept { return text_; }

    // The two writes of a switch: a blank device mode, then the saved level-2
    // block naming the driver. A failure adds its sentence to text.
    static bool WriteNewDriverToQueue(Printer& queue, const ByteBuffer& savedLevel2,
                                      const CXString& queueName, const CXString& driverName,
                                      CXString& text);

private:
    bool open();
    // False when the driver could not be installed.
    bool installDriverWhenNeeded();
    void readQueue();
    void switchDriver();
    void confirmSwitch();
    void checkNewDeviceMode();
    void rollBack();
    void finalSentence();
    void storeResultFlag();

    void add(const CXString& sentence);

    CXString queueName_;
    CXString driverName_;
    CXString text_;
    Printer queue_;
    ByteBuffer savedLevel8_;
    ByteBuffer savedLevel2_;
    bool level8Usable_ = false;
    bool level2Read_ = false;
    CXString currentDriver_;
    bool attempted_ = false;
    bool succeeded_ = false;
    // The queue still names the old driver (also when nothing was written).
    bool unchanged_ = true;
    bool rolledBack_ = false;
    // What the device-mode check found wrong on a switch that still counts.
    CXString deviceModeSentence_;
};
