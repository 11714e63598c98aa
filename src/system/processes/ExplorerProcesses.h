// The walk over the machine's shell processes (explorer.exe) that the user
// token searches and the default-printer refresh share: the first 1024
// process ids in listing order, each opened for query and memory reading,
// kept when its program's base name is "explorer.exe" in any case, and its
// token opened with TOKEN_DUPLICATE | TOKEN_QUERY.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

class ExplorerProcesses {
public:
    // Calls visit with the token of each explorer.exe process whose token
    // opens; visit owns the token (it closes or keeps it) and answers true to
    // end the walk. Nothing is visited when the process listing fails.
    static void forEach(const std::function<bool(win::HANDLE token)>& visit);

private:
    // The token of the process of id when it is an explorer.exe whose token
    // opens, else null.
    static win::HANDLE explorerTokenOf(win::DWORD processId);
};
