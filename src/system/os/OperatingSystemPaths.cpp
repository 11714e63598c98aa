/*
 * Adds or strips one trailing backslash in place, leaving an empty path empty so that no index
 * reaches before its start.
 */
#include "system/os/OperatingSystem.h"

void OperatingSystem::MakeSurePathEndsWithBackslash(CXString& path) {
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'\\') {
        path += u'\\';
    }
}

void OperatingSystem::RemoveTrailingBackslashIfPresent(CXString& path) {
    if (!path.IsEmpty() && path[path.GetLength() - 1] == u'\\') {
        path = path.Left(path.GetLength() - 1);
    }
}
