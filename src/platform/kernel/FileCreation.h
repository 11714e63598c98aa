// Making a file or folder that nobody can see half-made: its security
// descriptor and stored attributes are in place before its name appears, so
// no other thread or process ever opens it under the folder's inherited
// descriptor, and a creator killed on the way leaves the name free rather than
// a file without its protection.
//
// A file is made unnamed in its folder (O_TMPFILE) and linked to its name
// when complete; a folder, and a file on a file system without unnamed files,
// is made under a private name in the same folder and renamed or linked into
// place. Neither ever replaces: when the name appeared in between, the call
// fails with EEXIST and the caller treats the name as existing. Private names
// begin with kStagingPrefix; the stand-in's own file functions never show or
// open them (isStagingName).
#pragma once

#include "platform/security/DescriptorBytes.h"

#include <filesystem>
#include <string_view>

namespace win {

class FileCreation {
public:
    static constexpr std::string_view kStagingPrefix = ".corvane-creating-";

    // A new file at path, open for reading and writing, carrying descriptor and
    // the stored attribute bits. Answers the descriptor, or -1 with errno set
    // (EEXIST when path exists).
    static int createFile(const std::filesystem::path& path, const DescriptorModel& descriptor,
                          DWORD attributes);
    // A new folder at path carrying descriptor (null: none of its own). 0, or
    // the errno of the failure (EEXIST when path exists).
    static int createFolder(const std::filesystem::path& path, const DescriptorModel* descriptor);

    // Whether name (one component) is the private name of a creation under way.
    static bool isStagingName(std::string_view name) noexcept;
};

} // namespace win
