// A registry store that runs out of room, as on a full disk, for test
// harnesses: the store of the current machine folder may grow to at most the
// given number of database pages (SQLite's page count), after which every
// change fails with ERROR_DISK_FULL and leaves the store as it was. The cap
// holds for this process's connection until lifted (0) or the machine folder
// changes.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>

namespace win::machine {

// 0, or the Windows error when the store cannot be opened.
KELVO_API DWORD limitRegistryStorePages(std::uint32_t pages);
// The pages the store has now; 0 when it cannot be opened.
KELVO_API std::uint32_t registryStorePages();

} // namespace win::machine
