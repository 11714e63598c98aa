/*
 * Checks the folder first and then the file, each against its emulated access list and then its
 * Linux owner and mode. The first failure ends the check, and its reason is passed up through why,
 * which is left untouched on success. A check that cannot be made counts as failed.
 */
#include "platform/kernel/ConfigurationFileTrust.h"

#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/security/SecurityTypes.h"
#include "platform/security/Sid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

namespace win {

namespace {

// FILE_WRITE_DATA/ADD_FILE, FILE_APPEND_DATA/ADD_SUBDIRECTORY, FILE_WRITE_EA,
// FILE_DELETE_CHILD, FILE_WRITE_ATTRIBUTES, DELETE, WRITE_DAC, WRITE_OWNER,
// GENERIC_ALL, GENERIC_WRITE.
constexpr ACCESS_MASK kChangingRights = 0x0002 | 0x0004 | 0x0010 | 0x0040 | 0x0100 | 0x00010000 |
                                        0x00040000 | 0x00080000 | 0x10000000 | 0x40000000;

// Matched by exact comparison of the SID text, so an entry here must be spelt as text() gives it.
constexpr std::array<std::u16string_view, 4> kTrustedAccounts = {
    u"S-1-5-18",     // SYSTEM
    u"S-1-5-19",     // LOCAL SERVICE
    u"S-1-5-20",     // NETWORK SERVICE
    u"S-1-5-32-544", // Administrators
};

bool isTrustedAccount(const std::u16string& sid) {
    for (std::u16string_view trusted : kTrustedAccounts) {
        if (sid == trusted) {
            return true;
        }
    }
    return false;
}

bool accessListProtects(const std::filesystem::path& path, std::string& why) {
    DescriptorModel descriptor;
    if (FileSecurity::effectiveDescriptor(path, descriptor) != 0) {
        why = "its security cannot be read";
        return false;
    }
    if (!descriptor.dacl) {
        why = "it has no access list, so everyone may change it";
        return false;
    }
    for (const AceRecord& entry : descriptor.dacl->entries) {
        // A deny entry is skipped, so it does not cancel an allow entry for the same account.
        // Example: mask 0x0003 shares 0x0002 with kChangingRights, so its account is checked; mask
        // 0x0001 shares nothing and is passed over.
        if (entry.type() != ACCESS_ALLOWED_ACE_TYPE || (entry.flags() & INHERIT_ONLY_ACE) != 0 ||
            (entry.mask() & kChangingRights) == 0) {
            continue;
        }
        const std::u16string sid = entry.sid().text();
        if (!isTrustedAccount(sid)) {
            why = "its access list lets " + std::string(sid.begin(), sid.end()) + " change it";
            return false;
        }
    }
    // An access list without entries also ends here: unlike a null one, it grants nothing.
    return true;
}

bool linuxModeProtects(const std::filesystem::path& path, std::string& why) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        why = "its Linux status cannot be read";
        return false;
    }
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
        why = "its Linux owner is neither root nor this process's user";
        return false;
    }
    // Mode 0644 passes; 0664 fails on the group bit and 0646 on the bit for others.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "it is group- or world-writable on Linux";
        return false;
    }
    return true;
}

bool protects(const std::filesystem::path& path, const char* what, std::string& why) {
    std::string reason;
    // The second check runs only if the first passes, so reason comes from the one that failed.
    if (accessListProtects(path, reason) && linuxModeProtects(path, reason)) {
        return true;
    }
    why = std::string("the ") + what + " is not protected: " + reason;
    return false;
}

} // namespace

bool isConfigurationFileProtected(std::u16string_view windowsPath, std::string& why) {
    DWORD error = 0;
    const std::filesystem::path file = WindowsPath::toLinux(windowsPath, error);
    if (file.empty()) {
        why = "the path cannot be resolved";
        return false;
    }
    return protects(file.parent_path(), "folder", why) && protects(file, "file", why);
}

} // namespace win
