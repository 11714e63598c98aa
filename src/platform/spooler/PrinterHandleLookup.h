// For the spooler calls built on printer handles (jobs, device contexts): the
// object behind an open printer handle and the folded name of its printer.
#pragma once

#include "platform/WinTypes.h"
#include "platform/kernel/HandleTable.h"

#include <memory>
#include <string>

namespace win::spooler {

// The handle's object, or null (the handle is not an open printer handle).
std::shared_ptr<HandleObject> printerHandleObject(HANDLE printer, std::string& foldedPrinter);

} // namespace win::spooler
