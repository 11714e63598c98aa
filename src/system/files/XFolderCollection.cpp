// XFolder::GarbageCollectFolder: at most one collection a day per folder,
// told by the last-write time of the folder's marker file.
#include "system/files/XFolder.h"
#include "system/security/SharedFolderAccessList.h"

#include "platform/kernel/FileTime.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/SystemTime.h"
#include "values/ByteBuffer.h"

#include <limits>

namespace {

// A marker written at most this long ago makes the folder recent.
constexpr std::int64_t kRecentTicks = 864'000'000'000; // 24 hours
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();

// The signed difference and product, held at the ends of the range instead of
// overflowing (a file time of the far past or future, a huge age).
std::int64_t difference(std::int64_t left, std::int64_t right) {
    std::int64_t result = 0;
    return __builtin_sub_overflow(left, right, &result) ? (right < 0 ? kLargest : kSmallest)
                                                        : result;
}

std::int64_t product(std::int64_t left, std::int64_t right) {
    std::int64_t result = 0;
    return __builtin_mul_overflow(left, right, &result)
               ? ((left < 0) == (right < 0) ? kLargest : kSmallest)
               : result;
}

bool readMarkerTime(const CXString& marker, std::int64_t& ticks) {
    const win::HANDLE file =
        win::CreateFileW(marker, win::FILE_READ_ATTRIBUTES,
                         win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                         nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    win::FILETIME lastWrite{};
    const bool read = win::GetFileTime(file, nullptr, nullptr, &lastWrite) != win::FALSE;
    win::CloseHandle(file);
    ticks = win::FileTime::ticks(lastWrite);
    return read;
}

std::int64_t currentTicks() {
    win::SYSTEMTIME now{};
    win::GetSystemTime(&now);
    win::FILETIME time{};
    win::SystemTimeToFileTime(&now, &time);
    return win::FileTime::ticks(time);
}

// Deletes the folder's files last written more than threshold ticks before
// now; true when one went.
bool deleteOldFiles(const CXString& folder, std::int64_t now, std::int64_t threshold) {
    std::vector<win::WIN32_FIND_DATAW> files;
    XFolder::EnumChildFiles(folder, files);
    bool deleted = false;
    for (const win::WIN32_FIND_DATAW& file : files) {
        if (difference(now, win::FileTime::ticks(file.ftLastWriteTime)) <= threshold) {
            continue;
        }
        CXString path;
        path.Format(u"%s\\%s", static_cast<const win::WCHAR*>(folder), file.cFileName);
        // A link goes as the link; a file this account may not delete stays.
        deleted = win::DeleteFileW(path) != win::FALSE || deleted;
    }
    return deleted;
}

} // namespace

bool XFolder::GarbageCollectFolder(const CXString& folderIn, std::int64_t age,
                                   SimpleFile::FileTimeUnits unit) {
    CXString folder = folderIn;
    RemoveTrailingBackslashIfPresent(folder);
    CXString marker;
    marker.Format(u"%s\\LastGc.tag", static_cast<const win::WCHAR*>(folder));
    bool deleted = false;
    std::int64_t markerTicks = 0;
    if (readMarkerTime(marker, markerTicks)) {
        const std::int64_t now = currentTicks();
        if (difference(now, markerTicks) <= kRecentTicks) {
            return false;
        }
        deleted =
            deleteOldFiles(folder, now, product(SimpleFile::GetFileTimeTicksPerUnit(unit), age));
    }
    const unsigned char zero = 0;
    SimpleFile(marker, SimpleFile::CHARACTER_ENCODING_AS_STORED)
        .WriteTheFile(ByteBuffer(&zero, 1), SimpleFile::FILE_ATTRIBUTES_LEAVE);
    // The write replaced the marker and its list: every account that collects
    // the folder must be able to replace it again. Where that fails, the
    // next collection by another account rewrites it as best it may.
    SharedFolderAccessList::applyToMarker(marker);
    return deleted;
}
