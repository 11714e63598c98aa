/*
 * Keeps the access entries as constants and hands out views of them, which stay valid for the
 * whole run.
 */
#include "system/SharedFolderAccessList.h"

namespace {

using List = SharedFolderAccessList;

// In order: SYSTEM, LocalService, NetworkService, Authenticated Users, CREATOR OWNER. The last is
// inherit-only, so it grants nothing on the folder itself; the users' entry is not inherited, so
// it opens nothing beneath.
constexpr List::Entry kFolderEntries[] = {
    {u"S-1-5-18", List::kFileAllAccess, List::kObjectInherit | List::kContainerInherit, true},
    {u"S-1-5-19", List::kFileAllAccess, List::kObjectInherit | List::kContainerInherit, true},
    {u"S-1-5-20", List::kFileAllAccess, List::kObjectInherit | List::kContainerInherit, true},
    {u"S-1-5-11", List::kTraverseListAndAddFiles, List::kNoInheritance, true},
    {u"S-1-3-0", List::kFileAllAccess,
     List::kObjectInherit | List::kContainerInherit | List::kInheritOnly, true},
};

constexpr List::Entry kMarkerEntry = {u"S-1-5-11", List::kReadWriteAndReplace, List::kNoInheritance,
                                      true};

} // namespace

std::span<const SharedFolderAccessList::Entry> SharedFolderAccessList::folderEntries() noexcept {
    return kFolderEntries;
}

const SharedFolderAccessList::Entry& SharedFolderAccessList::markerEntry() noexcept {
    return kMarkerEntry;
}
