// RegistryKey: the library's one way into the registry. An object holds one
// open key handle, knows whether it must close it, and offers typed reads and
// writes of values in their fixed forms, enumeration, deletion, renaming and
// copying; static members open or create sub-keys and read, write or delete
// single values in one call.
//
//   kind     registry type   bytes written
//   bool     REG_BINARY      1 byte, 1 or 0
//   long     REG_DWORD       4 bytes, least significant first
//   __int64  REG_QWORD       8 bytes, least significant first
//   text     REG_SZ          the UTF-16 units, then one NUL unit
//   bytes    REG_BINARY      the buffer unchanged
//
// Getters decode the bytes whatever the stored type. A key made from
// HKEY_CURRENT_USER on an impersonating thread works in the impersonated
// user's hive, fixed when the key is made.
//
// Throws CPExceptionRegistryRequest (unexpected registry answers, refused
// writes) and CPExceptionNotEnoughBytesForDesiredDataType (a value shorter
// than its kind); the one-shot statics report what they catch and answer
// their default or false instead.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/registry/Registry.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class KELVO_API RegistryKey {
public:
    RegistryKey(win::HKEY key, bool owned);
    // Transfer: this key takes over the handles; other keeps its handle value
    // for reading but owns nothing.
    RegistryKey(RegistryKey& other);
    RegistryKey& operator=(RegistryKey& other);
    RegistryKey& operator=(RegistryKey&& other);
    ~RegistryKey();

    bool IsKeyValid() const noexcept { return key_ != nullptr; }
    // No access mask gets a registry-view flag: always 0.
    static win::DWORD GetWow64RegAccessFlag() noexcept { return 0; }

    // Empty on failure; errorText then says why.
    static std::unique_ptr<RegistryKey> CreateRegistryKey(const RegistryKey& parent,
                                                          const CXString& subKey, win::DWORD access,
                                                          CXString& errorText, bool isVolatile);
    // Empty on failure; result receives RegCreateKeyExW's code.
    static std::unique_ptr<RegistryKey> CreateRegistryKey(const RegistryKey& parent,
                                                          const CXString& subKey, win::DWORD access,
                                                          win::LONG& result, bool isVolatile);
    // Throws CPExceptionRegistryRequest when the key cannot be created.
    static RegistryKey CreateRegistryKey(const RegistryKey& parent, const CXString& subKey,
                                         win::DWORD access, bool isVolatile);
    // out is unchanged on failure.
    static bool OpenRegistryKey(RegistryKey& out, const RegistryKey& parent, const CXString& subKey,
                                win::DWORD access);
    // out is replaced on success and emptied on failure; the last argument has
    // no effect.
    static bool OpenRegistryKey(std::unique_ptr<RegistryKey>& out, const RegistryKey& parent,
                                const CXString& subKey, win::DWORD access, win::LONG& result,
                                bool unused);
    // False only when creating HKEY_CURRENT_USER\Software for writing is
    // refused with ERROR_ACCESS_DENIED.
    static bool DoesThreadHavePermissiontoWriteToHkcu();

    // The value's bytes; false for a missing value, a key without read access
    // or a closed handle (data empty then). type may be null.
    bool GetValue(const CXString& name, ByteBuffer& data, win::DWORD* type) const;
    bool DoesValueExist(const CXString& name) const;
    bool GetBooleanValue(const CXString& name, bool defaultValue) const;
    win::LONG GetLongValue(const CXString& name, win::LONG defaultValue) const;
    std::int64_t GetLong64Value(const CXString& name, std::int64_t defaultValue) const;
    CXString GetStringValue(const CXString& name, const CXString& defaultValue) const;
    ByteBuffer GetBytesValue(const CXString& name, const ByteBuffer& defaultValue) const;

    void SetBooleanValue(const CXString& name, bool value);
    void SetLongValue(const CXString& name, win::LONG value);
    void SetLong64Value(const CXString& name, std::int64_t value);
    void SetStringValue(const CXString& name, const CXString& value);
    void SetBytesValue(const CXString& name, const ByteBuffer& value);

    // One request for many values of this key, into buffer (resized to the
    // total). False, or a throw when throwOnError, when any value is missing.
    bool QueryMultipleValues(std::vector<win::value_entW>& entries, ByteBuffer& buffer,
                             bool throwOnError) const;
    // Moves a value to a new name with its type and bytes. When the write under
    // the new name fails, the value stays under the old name.
    bool RenameValue(const CXString& oldName, const CXString& newName);
    win::LONG DeleteValue(const CXString& name);

    bool EnumKeyNames(std::vector<CXString>& names) const;
    bool EnumValueNames(std::vector<CXString>& names) const;
    // Appends the text of every REG_SZ value.
    void EnumStringValues(std::vector<CXString>& texts) const;
    int GetCountOfSubKeys() const;
    int GetCountOfValues() const;
    bool AnySubKeysExist() const;
    win::LONG DeleteKey(const CXString& subKey);
    win::LONG DeleteKeyAndSubkeys(const CXString& subKey);
    // Copies the values and sub-keys of source\subKey into this key.
    win::LONG CopyKeyAndSubkeysFrom(win::HKEY source, const CXString& subKey);

    static CXString ReadOneRegistryString(win::HKEY root, const CXString& subKey,
                                          const CXString& name, const CXString& defaultValue);
    static win::DWORD ReadOneRegistryDword(win::HKEY root, const CXString& subKey,
                                           const CXString& name, win::DWORD defaultValue);
    static std::int64_t ReadOneRegistry64BitInt(win::HKEY root, const CXString& subKey,
                                                const CXString& name, std::int64_t defaultValue);
    static bool WriteOneRegistryString(win::HKEY root, const CXString& subKey, const CXString& name,
                                       const CXString& value);
    static bool WriteOneRegistryDword(win::HKEY root, const CXString& subKey, const CXString& name,
                                      win::DWORD value);
    static bool WriteOneRegistry64BitInt(win::HKEY root, const CXString& subKey,
                                         const CXString& name, std::int64_t value);
    static bool DeleteOneRegistryValue(win::HKEY root, const CXString& subKey,
                                       const CXString& name);

protected:
    win::HKEY GetHkey() const noexcept { return key_; }
    // Works on the opened key's handle as the object of its security edits.
    friend class RegistryAccessControl;

private:
    // The text of a REG_SZ value's bytes: half the byte count in units, one
    // trailing NUL unit dropped, embedded NUL units kept.
    static CXString StringFromValueBytes(const ByteBuffer& bytes);
    void SetValue(const CXString& name, win::DWORD type, const ByteBuffer& data);
    void applyImpersonationRule();
    void release() noexcept;
    void takeOver(RegistryKey& other) noexcept;

    win::HKEY key_;
    bool owned_;
    win::HKEY hive_;
};
