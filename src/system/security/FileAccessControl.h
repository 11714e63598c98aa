// ResourceAccessControl on a file or folder: the path (one trailing backslash
// removed, so that "C:\Data\" names the folder C:\Data), opened on first use
// for changing its security (modify) or for reading it, folders included.
#pragma once

#include "system/security/ResourceAccessControl.h"

class KELVO_API FileAccessControl : public ResourceAccessControl {
public:
    FileAccessControl(const CXString& path, bool modify);
    ~FileAccessControl() override;

    void Dump(DumpArgs arguments) const override;

protected:
    // Opens the file or folder on first use; INVALID_HANDLE_VALUE on failure,
    // tried again at the next call.
    win::HANDLE GetHandle() override;

private:
    CXString m_path;
};
