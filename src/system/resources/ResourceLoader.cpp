/*
 * Reads strings and raw byte resources out of a Windows module through one handle, which is either
 * borrowed or loaded and owned here. Strings pass through a growing buffer and, for callers with a
 * fixed buffer, through a bounded copy that reports a cut. Custom resources go into a byte buffer,
 * and from there to a file when asked. The handle and the ownership flag change together, so that
 * an unload frees only what a load took.
 */
#include "system/resources/ResourceLoader.h"

#include "platform/WinError.h"
#include "platform/kernel/Module.h"
#include "platform/resources/Resources.h"
#include "platform/text/WidePrintf.h"
#include "system/files/SimpleFile.h"

#include <vector>

namespace {

constexpr int kFirstStringBuffer = 256;
constexpr int kStringBufferGrowth = 256;

// The characters LoadStringW copied, up to the first NUL.
int lengthUpToNul(const std::vector<win::WCHAR>& buffer) {
    int length = 0;
    while (length < static_cast<int>(buffer.size()) &&
           buffer[static_cast<std::size_t>(length)] != 0) {
        ++length;
    }
    return length;
}

} // namespace

ResourceLoader::~ResourceLoader() {
    Unload();
}

// A held module is never replaced: overwriting its handle would lose the only means of freeing it.
// Call Unload first to change modules.
bool ResourceLoader::LoadDll(CXString& path) {
    if (m_hInstance != nullptr) {
        return false;
    }
    m_hInstance = win::LoadLibraryW(path);
    if (m_hInstance == nullptr) {
        return false;
    }
    m_bOwnsInstance = true;
    return true;
}

// Clearing the handle and the flag makes a second call do nothing, so the destructor may follow an
// explicit Unload.
void ResourceLoader::Unload() {
    if (m_hInstance != nullptr && m_bOwnsInstance) {
        win::FreeLibrary(m_hInstance);
    }
    m_hInstance = nullptr;
    m_bOwnsInstance = false;
}

// While the text fills the buffer but for one character it may have been cut:
// read again with 256 characters more until two stay free.
CXString ResourceLoader::loadStringOfAnyLength(win::HINSTANCE instance, unsigned int id) {
    int capacity = kFirstStringBuffer;
    std::vector<win::WCHAR> buffer(static_cast<std::size_t>(capacity), 0);
    int loaded = win::LoadStringW(instance, id, buffer.data(), capacity);
    if (loaded <= 0) {
        return CXString();
    }
    // LoadStringW returns the count without the NUL and cuts to fit. With 256 characters, a result
    // of 255 leaves 1 free and may be cut, so 512 are tried; 254 leaves 2 and is taken as whole.
    while (capacity - loaded < 2) {
        capacity += kStringBufferGrowth;
        buffer.assign(static_cast<std::size_t>(capacity), 0);
        loaded = win::LoadStringW(instance, id, buffer.data(), capacity);
        if (loaded <= 0) {
            return CXString();
        }
    }
    // The count returned may include NULs inside the resource, so the text is measured again and
    // ends at the first one.
    return CXString(buffer.data(), lengthUpToNul(buffer));
}

win::HRESULT ResourceLoader::copyStringToBuffer(const CXString& text, win::WCHAR* buffer,
                                                win::DWORD sizeInBytes) {
    // Whole characters only: 7 bytes hold 3.
    const win::DWORD capacity = sizeInBytes / sizeof(win::WCHAR);
    if (buffer == nullptr || capacity == 0) {
        return win::E_INVALIDARG;
    }
    const auto length = static_cast<win::DWORD>(text.GetLength());
    // One place is kept for the NUL: with room for 4, a text of 5 gives 3 characters, the NUL and
    // the error code, while a text of 3 fits whole.
    const win::DWORD copied = length < capacity ? length : capacity - 1;
    for (win::DWORD i = 0; i < copied; ++i) {
        buffer[i] = text[static_cast<int>(i)];
    }
    buffer[copied] = u'\0';
    return copied == length ? win::S_OK : win::STRSAFE_E_INSUFFICIENT_BUFFER;
}

CXString ResourceLoader::LoadStringW(unsigned int id) const {
    return loadStringOfAnyLength(m_hInstance, id);
}

win::HRESULT ResourceLoader::LoadStringW(unsigned int id, win::WCHAR* buffer,
                                         win::DWORD sizeInBytes) const {
    if (sizeInBytes < sizeof(win::WCHAR)) {
        return win::E_INVALIDARG;
    }
    return copyStringToBuffer(loadStringOfAnyLength(m_hInstance, id), buffer, sizeInBytes);
}

win::HRESULT ResourceLoader::LoadCustomResource(const win::WCHAR* name, const win::WCHAR* type,
                                                ByteBuffer& buffer, bool) const {
    const win::HRSRC found = win::FindResourceW(m_hInstance, name, type);
    if (found == nullptr) {
        return win::E_FAIL;
    }
    const win::HGLOBAL loaded = win::LoadResource(m_hInstance, found);
    if (loaded == nullptr) {
        return win::E_FAIL;
    }
    // Cleared only once the resource is loaded, so earlier failures keep the caller's contents. An
    // empty resource succeeds with an empty buffer.
    buffer.clear();
    const win::DWORD size = win::SizeofResource(m_hInstance, found);
    const auto* bytes = static_cast<const unsigned char*>(win::LockResource(loaded));
    if (size > 0 && bytes != nullptr) {
        buffer.setWithLpbyte(bytes, size);
    }
    win::FreeResource(loaded);
    return win::S_OK;
}

win::HRESULT ResourceLoader::UnpackCustomResourceToFile(unsigned int id, const CXString& type,
                                                        CXString& path, bool) const {
    ByteBuffer bytes;
    if (LoadCustomResource(id, type, bytes, false) != win::S_OK) {
        return win::E_FAIL;
    }
    SimpleFile(path, SimpleFile::CHARACTER_ENCODING_AS_STORED)
        .WriteTheFile(bytes, SimpleFile::FILE_ATTRIBUTES_LEAVE);
    return win::S_OK;
}

win::HRESULT ResourceLoader::LoadCustomResource(unsigned int id, const win::WCHAR* type,
                                                ByteBuffer& buffer, bool keepContents) const {
    // Resource ids are 16 bits wide, so only the low word counts: 0x10005 looks up 5.
    return LoadCustomResource(win::MAKEINTRESOURCEW(static_cast<win::WORD>(id)), type, buffer,
                              keepContents);
}
