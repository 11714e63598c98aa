// The flat driver switch of a print queue (QueueDriverSwitch): TRUE exactly
// when the queue now runs the driver. The result text, "UD: " sentences, goes
// into the caller's buffer of 512 characters (when one is given), cut to 511
// and always ended by a zero; the outcome is also left in the queue's
// "PrinterDriverData" value "xModelSwitchResult" (REG_DWORD 1 or 0). It may
// block for up to 240000 ms while the configuration tool runs. Nothing is
// thrown to the caller: an unexpected fault is reported to the exception
// facility and answered with FALSE.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

inline constexpr int kDriverSwitchTextCharacters = 512;

extern "C" KELVO_API win::BOOL SetDriverForPrintQueue(const win::WCHAR* queueName,
                                                      const win::WCHAR* driverName,
                                                      win::WCHAR* resultText);
