// ResourceLoader: a module (DLL or executable) as a source of resources:
// strings of any length and custom resources as raw bytes. It either borrows a
// module the caller keeps loaded or loads a resource DLL itself and then owns
// it. Copies share the handle and the ownership flag as they are, so a loader
// that owns its module must not be copied while both copies live.
#pragma once

#include "CorvaneExport.h"
#include "platform/resources/ResourceTypes.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

class KELVO_API ResourceLoader {
public:
    ResourceLoader() noexcept = default;
    explicit ResourceLoader(win::HINSTANCE instance) noexcept : m_hInstance(instance) {}
    ResourceLoader(const ResourceLoader&) noexcept = default;
    ResourceLoader& operator=(const ResourceLoader&) noexcept = default;
    // Frees the module when the loader owns it.
    ~ResourceLoader();

    // Loads and owns the module; false when one is held already or the load
    // fails.
    bool LoadDll(CXString& path);
    // Frees an owned module and forgets the module either way.
    void Unload();
    win::HINSTANCE GetInstance() const noexcept { return m_hInstance; }
    bool IsInitialized() const noexcept { return m_hInstance != nullptr; }

    // The string of an id, whatever its length; empty when there is none.
    CXString LoadStringW(unsigned int id) const;
    // The string copied into buffer (size in bytes) as StringCbCopyW copies:
    // E_INVALIDARG below 2 bytes (buffer untouched), a cut NUL-terminated text
    // with STRSAFE_E_INSUFFICIENT_BUFFER, else S_OK.
    win::HRESULT LoadStringW(unsigned int id, win::WCHAR* buffer, win::DWORD sizeInBytes) const;

    // Exactly the resource's bytes into buffer (earlier contents dropped);
    // E_FAIL with the buffer untouched when it cannot be found or loaded.
    // keepContents has no effect.
    win::HRESULT LoadCustomResource(const win::WCHAR* name, const win::WCHAR* type,
                                    ByteBuffer& buffer, bool keepContents) const;
    win::HRESULT LoadCustomResource(unsigned int id, const win::WCHAR* type, ByteBuffer& buffer,
                                    bool keepContents) const;

    // Writes the resource's bytes to the file at path (SimpleFile, its
    // attributes left as they are); E_FAIL without touching a file when the
    // resource cannot be loaded. Exceptions of the write propagate. The bool
    // has no effect.
    win::HRESULT UnpackCustomResourceToFile(unsigned int id, const CXString& type, CXString& path,
                                            bool unused) const;

    // Shared with TextResourceLoader: the string of an id of any module (null
    // the executable), reading in growing buffers until it fits.
    static CXString loadStringOfAnyLength(win::HINSTANCE instance, unsigned int id);
    static win::HRESULT copyStringToBuffer(const CXString& text, win::WCHAR* buffer,
                                           win::DWORD sizeInBytes);

private:
    win::HINSTANCE m_hInstance = nullptr;
    bool m_bOwnsInstance = false;
};
