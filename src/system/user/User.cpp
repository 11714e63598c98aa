// User: the registry base paths, the per-user data store and the shared
// driver data folder.
#include "system/user/User.h"

#include "errors/ExceptionClasses.h"
#include "platform/com/TaskMemory.h"
#include "platform/security/SecurityTypes.h"
#include "platform/shell/KnownFolders.h"
#include "system/registry/RegistryKey.h"

#include <memory>

namespace {

// Builds the registry and folder paths of the driver family and stores, reads and deletes per-user
// values below them. Each data member turns its sub-key into a full path with BuildRegistryPath.
// The store members and DeleteUserDataInRegistry pass a small lambda to storeQuietly, which
// creates the key; the read members and the existence test pass one to readQuietly, which only
// opens it. Those two helpers hold the error handling, so the lambdas contain just the one
// registry operation. No state is shared between calls.
constexpr const win::WCHAR* kBasePath = u"Software\\Kelvo\\PrinterDriver\\";
// The same version text is also spelled out in kVersionedBasePath; the two must change together or
// the shared folder and the registry keys will part.
constexpr const win::WCHAR* kVersionPart = u"V6.0";
// The trailing backslash lets a sub-key be appended directly.
constexpr const win::WCHAR* kVersionedBasePath = u"Software\\Kelvo\\PrinterDriver\\V6.0\\";

// The key of a data member opened for writing, made with any missing keys
// above it; empty when the registry refuses (the failure is swallowed, as
// the data members have no effect then).
std::unique_ptr<RegistryKey> createForWriting(const RegistryKey& root, const CXString& path) {
    // The call demands a place for the result code; the code itself is dropped, and the caller
    // judges success by the pointer alone.
    win::LONG result = 0;
    return RegistryKey::CreateRegistryKey(root, path, win::KEY_WRITE, result, false);
}

// Runs write on the created key; a registry failure leaves things as they were.
template <class Write>
void storeQuietly(const CXString& subKey, bool versioned, win::HKEY root, Write&& write) {
    const RegistryKey rootKey(root, false);
    // Covers creating the key as well as the write, so a registry exception from either step ends
    // here.
    try {
        std::unique_ptr<RegistryKey> key =
            createForWriting(rootKey, User::BuildRegistryPath(subKey, versioned));
        // Creation can also fail without an exception, by an empty pointer; write is then not run.
        if (key != nullptr) {
            write(*key);
        }
    } catch (const CPExceptionRegistryRequest&) {
        // a refused write has no effect and is not reported
    }
}

// Runs read on the key opened for reading; the default when it cannot be
// opened or the registry answers unexpectedly.
template <class Result, class Read>
Result readQuietly(const CXString& subKey, bool versioned, win::HKEY root, Result fallback,
                   Read&& read) {
    const RegistryKey rootKey(root, false);
    RegistryKey key(nullptr, false);
    // Opens without creating, so a read leaves no new keys behind.
    if (!RegistryKey::OpenRegistryKey(key, rootKey, User::BuildRegistryPath(subKey, versioned),
                                      win::KEY_READ)) {
        return fallback;
    }
    // Only registry request failures turn into the fallback; exceptions of other types thrown by
    // read reach the caller.
    try {
        return read(key);
    } catch (const CPExceptionRegistryRequest&) {
        return fallback;
    }
}

} // namespace

// --- Base paths ----------------------------------------------------------------

CXString User::GetUserBasePathFromRegistry(bool versioned) {
    return CXString(versioned ? kVersionedBasePath : kBasePath);
}

CXString User::GetCurrentUserBasePath(bool versioned) {
    return GetUserBasePathFromRegistry(versioned);
}

CXString User::BuildRegistryPath(const CXString& subKey, bool versioned) {
    CXString path;
    // With versioned set, the sub-key "Fonts" gives Software\Kelvo\PrinterDriver\V6.0\Fonts. A
    // sub-key should not start with a backslash, since the base already ends with one. The
    // temporary base path lives until the end of this statement, long enough for Format to read
    // it.
    path.Format(u"%s%s", static_cast<const win::WCHAR*>(GetCurrentUserBasePath(versioned)),
                static_cast<const win::WCHAR*>(subKey));
    return path;
}

CXString User::GetPrintDriverBaseRegPath(const CXString& subPath, bool versioned) {
    return BuildRegistryPath(subPath, versioned);
}

CXString User::GetCorvanePrinterDriverVersionedBasePath() {
    CXString path;
    // Has no "Software" part, because this form is appended to a folder path and not to a registry
    // root.
    path.Format(u"Kelvo\\PrinterDriver\\%s", kVersionPart);
    return path;
}

CXString User::GetSharedCorvaneDriverRootFolderName() {
    win::LPWSTR folder = nullptr;
    // The shell allocates the folder text and the caller must release it with CoTaskMemFree,
    // whether the call succeeds or not.
    const win::HRESULT result =
        win::SHGetKnownFolderPath(win::FOLDERID_ProgramData, 0, nullptr, &folder);
    if (result < 0 || folder == nullptr) {
        // Freeing a null pointer has no effect, so both ways into this branch can share the call.
        win::CoTaskMemFree(folder);
        return CXString();
    }
    CXString path;
    // Building the path may throw while the shell's text is still held, so it is freed here before
    // the exception goes on. With C:\ProgramData the result is
    // C:\ProgramData\Kelvo\PrinterDriver\V6.0.
    try {
        path.Format(u"%s\\%s", folder,
                    static_cast<const win::WCHAR*>(GetCorvanePrinterDriverVersionedBasePath()));
    } catch (...) {
        win::CoTaskMemFree(folder);
        throw;
    }
    win::CoTaskMemFree(folder);
    return path;
}

// --- Per-user data -------------------------------------------------------------

void User::StoreUserDataStringInRegistry(const CXString& subKey, const CXString& valueName, bool,
                                         const CXString& text, bool versioned, win::HKEY root) {
    // Capturing by reference holds because storeQuietly runs the lambda before it returns; the
    // same goes for the other lambdas in the data members.
    storeQuietly(subKey, versioned, root,
                 [&](RegistryKey& key) { key.SetStringValue(valueName, text); });
}

void User::StoreUserDataLongInRegistry(const CXString& subKey, const CXString& valueName, bool,
                                       win::LONG value, bool versioned, win::HKEY root) {
    storeQuietly(subKey, versioned, root,
                 [&](RegistryKey& key) { key.SetLongValue(valueName, value); });
}

void User::StoreUserDataBooleanInRegistry(const CXString& subKey, const CXString& valueName, bool,
                                          bool value, bool versioned, win::HKEY root) {
    storeQuietly(subKey, versioned, root,
                 [&](RegistryKey& key) { key.SetBooleanValue(valueName, value); });
}

void User::StoreUserDataBytesInRegistry(const CXString& subKey, const CXString& valueName, bool,
                                        const ByteBuffer& data, bool versioned, win::HKEY root) {
    storeQuietly(subKey, versioned, root,
                 [&](RegistryKey& key) { key.SetBytesValue(valueName, data); });
}

CXString User::GetUserDataStringFromRegistry(const CXString& subKey, const CXString& valueName,
                                             const CXString& defaultValue, bool versioned,
                                             win::HKEY root) {
    // The default is handed over twice: readQuietly answers it when the key cannot be opened or
    // the registry request fails, and GetStringValue receives it for the lookup of the value.
    return readQuietly(subKey, versioned, root, defaultValue, [&](const RegistryKey& key) {
        return key.GetStringValue(valueName, defaultValue);
    });
}

win::LONG User::GetUserDataLongFromRegistry(const CXString& subKey, const CXString& valueName,
                                            win::LONG defaultValue, bool versioned,
                                            win::HKEY root) {
    return readQuietly(subKey, versioned, root, defaultValue, [&](const RegistryKey& key) {
        return key.GetLongValue(valueName, defaultValue);
    });
}

bool User::GetUserDataBooleanFromRegistry(const CXString& subKey, const CXString& valueName,
                                          bool defaultValue, bool versioned, win::HKEY root) {
    // The result does not show whether it was stored or is the default;
    // DoesUserDataExistInRegistry can tell the two apart.
    return readQuietly(subKey, versioned, root, defaultValue, [&](const RegistryKey& key) {
        return key.GetBooleanValue(valueName, defaultValue);
    });
}

ByteBuffer User::GetUserDataBytesFromRegistry(const CXString& subKey, const CXString& valueName,
                                              const ByteBuffer& defaultValue, bool versioned,
                                              win::HKEY root) {
    // The fallback is taken by value, so the caller's default buffer is copied on each call, even
    // when a stored value is found.
    return readQuietly(subKey, versioned, root, defaultValue, [&](const RegistryKey& key) {
        return key.GetBytesValue(valueName, defaultValue);
    });
}

void User::DeleteUserKeyInRegistry(const CXString& subKey, bool versioned, win::HKEY root) {
    RegistryKey rootKey(root, false);
    // Works from the root key without going through storeQuietly, so a missing key is not created
    // first. An empty subKey makes the path the base itself, which is then the key to be deleted.
    rootKey.DeleteKey(BuildRegistryPath(subKey, versioned));
}

void User::DeleteUserDataInRegistry(const CXString& subKey, const CXString& valueName,
                                    bool versioned, win::HKEY root) {
    // Removing a value needs a key opened for writing, which storeQuietly supplies by creating it;
    // a key that was missing therefore remains afterwards, without the value.
    storeQuietly(subKey, versioned, root, [&](RegistryKey& key) { key.DeleteValue(valueName); });
}

bool User::DoesUserDataExistInRegistry(const CXString& subKey, const CXString& valueName,
                                       bool versioned, win::HKEY root) {
    // The fallback is false, so a key that cannot be opened and a failed registry request both
    // count as a missing value.
    return readQuietly(subKey, versioned, root, false,
                       [&](const RegistryKey& key) { return key.DoesValueExist(valueName); });
}
