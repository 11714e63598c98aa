/*
 * Runs reads and writes on one handle kept between calls, where INVALID_HANDLE_VALUE means that
 * none is held. A read opens the file by itself, with read access only. The write overloads all
 * end in writeBytes and never open anything, so a writer must first call CreateOrOpenFile with
 * write access. The size query goes by name through SimpleFile and leaves the handle and its
 * position alone.
 */
#include "system/files/XFile.h"

#include "platform/com/Bstr.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "system/files/SimpleFile.h"
#include "values/ByteBuffer.h"

XFile::XFile(const CXString& fileName)
    : m_fileName(fileName), m_handle(win::INVALID_HANDLE_VALUE) {}

XFile::~XFile() {
    CloseFile();
}

bool XFile::CreateOrOpenFile(win::DWORD desiredAccess, win::DWORD shareMode,
                             win::SECURITY_ATTRIBUTES* security, win::DWORD creationDisposition,
                             win::DWORD flagsAndAttributes) {
    m_handle = win::CreateFileW(m_fileName, desiredAccess, shareMode, security, creationDisposition,
                                flagsAndAttributes, nullptr);
    return m_handle != win::INVALID_HANDLE_VALUE;
}

bool XFile::ReadFromTheFile(win::DWORD shareMode, win::DWORD byteCount, ByteBuffer& buffer,
                            win::DWORD* bytesRead, bool) {
    if (m_handle == win::INVALID_HANDLE_VALUE &&
        !CreateOrOpenFile(win::GENERIC_READ, shareMode, nullptr, win::OPEN_EXISTING,
                          win::FILE_ATTRIBUTE_NORMAL)) {
        return false;
    }
    // Sized before the read so that ReadFile has room for byteCount bytes. Asking for 100 bytes
    // with 40 left succeeds with a count of 40 and leaves the last 60 zero, so bytesRead is the
    // way to notice the end of the file.
    buffer.assign(byteCount, 0);
    win::DWORD read = 0;
    const bool succeeded = win::ReadFile(m_handle, buffer.data(), byteCount, &read, nullptr) != 0;
    if (bytesRead != nullptr) {
        *bytesRead = read;
    }
    return succeeded;
}

bool XFile::writeBytes(const void* bytes, win::DWORD count) {
    if (m_handle == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    // Covers a null BSTR too, whose byte length is 0.
    if (count == 0) {
        return true;
    }
    win::DWORD written = 0;
    // A write that stores fewer bytes than asked counts as a failure.
    return win::WriteFile(m_handle, bytes, count, &written, nullptr) != 0 && written == count;
}

bool XFile::WriteToTheFile(win::WCHAR* const& text, win::DWORD) {
    return writeBytes(text, win::SysStringByteLen(text));
}

bool XFile::WriteToTheFile(CXString text, win::DWORD) {
    const win::WCHAR* units = text;
    return writeBytes(units, static_cast<win::DWORD>(text.GetLength()) * sizeof(win::WCHAR));
}

bool XFile::WriteToTheFile(win::DWORD byteCount, unsigned char* const data, win::DWORD position) {
    if (m_handle == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    // The cast makes positions from 2^31 negative, and a move before the start of the file fails.
    if (position != 0xFFFFFFFFu &&
        win::SetFilePointer(m_handle, static_cast<win::LONG>(position), nullptr, win::FILE_BEGIN) ==
            win::INVALID_SET_FILE_POINTER) {
        return false;
    }
    return writeBytes(data, byteCount);
}

bool XFile::CloseFile() {
    if (m_handle == win::INVALID_HANDLE_VALUE) {
        return true;
    }
    if (!win::CloseHandle(m_handle)) {
        return false;
    }
    // Marks the handle as gone, so the destructor does not close it a second time.
    m_handle = win::INVALID_HANDLE_VALUE;
    return true;
}

win::DWORD XFile::GetSizeOfFile() {
    return SimpleFile::GetSizeOfFile(m_fileName);
}

void* XFile::GetHandle() {
    return m_handle;
}
