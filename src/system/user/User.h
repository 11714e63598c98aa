// User: facts about the user the calling thread runs as (names, domain,
// folders, user-interface language, desktop sessions) and the per-user data
// that the driver family keeps in the registry under
// "Software\Kelvo\PrinterDriver\" or its versioned base
// "Software\Kelvo\PrinterDriver\V6.0\". A data member's key is the selected
// base followed directly by the caller's sub-key (an empty sub-key names the
// base itself), below the root key the caller gives; HKEY_CURRENT_USER is the
// hive of the user the thread impersonates.
//
// The data members never throw for registry failures: a store that cannot be
// made has no effect, a read that cannot be made answers the default. Only
// GetUserDataLongFromRegistry of a 1 to 3 byte value throws
// CPExceptionNotEnoughBytesForDesiredDataType. Nothing is cached.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

class KELVO_API User {
public:
    // Base paths.
    static CXString GetUserBasePathFromRegistry(bool versioned);
    static CXString GetCurrentUserBasePath(bool versioned);
    static CXString BuildRegistryPath(const CXString& subKey, bool versioned);
    static CXString GetPrintDriverBaseRegPath(const CXString& subPath, bool versioned);
    // "Kelvo\PrinterDriver\V6.0", without leading or trailing backslash.
    static CXString GetCorvanePrinterDriverVersionedBasePath();
    // "<ProgramData>\Kelvo\PrinterDriver\V6.0", not created or checked; empty
    // when the ProgramData folder cannot be told.
    static CXString GetSharedCorvaneDriverRootFolderName();

    // Per-user data. The third argument of the store members has no effect.
    static void StoreUserDataStringInRegistry(const CXString& subKey, const CXString& valueName,
                                              bool unused, const CXString& text, bool versioned,
                                              win::HKEY root);
    static void StoreUserDataLongInRegistry(const CXString& subKey, const CXString& valueName,
                                            bool unused, win::LONG value, bool versioned,
                                            win::HKEY root);
    static void StoreUserDataBooleanInRegistry(const CXString& subKey, const CXString& valueName,
                                               bool unused, bool value, bool versioned,
                                               win::HKEY root);
    static void StoreUserDataBytesInRegistry(const CXString& subKey, const CXString& valueName,
                                             bool unused, const ByteBuffer& data, bool versioned,
                                             win::HKEY root);
    static CXString GetUserDataStringFromRegistry(const CXString& subKey, const CXString& valueName,
                                                  const CXString& defaultValue, bool versioned,
                                                  win::HKEY root);
    static win::LONG GetUserDataLongFromRegistry(const CXString& subKey, const CXString& valueName,
                                                 win::LONG defaultValue, bool versioned,
                                                 win::HKEY root);
    static bool GetUserDataBooleanFromRegistry(const CXString& subKey, const CXString& valueName,
                                               bool defaultValue, bool versioned, win::HKEY root);
    static ByteBuffer GetUserDataBytesFromRegistry(const CXString& subKey,
                                                   const CXString& valueName,
                                                   const ByteBuffer& defaultValue, bool versioned,
                                                   win::HKEY root);
    // Removes the key when it has no sub-keys; reports nothing.
    static void DeleteUserKeyInRegistry(const CXString& subKey, bool versioned, win::HKEY root);
    // Creates the key when missing, then removes the value; reports nothing.
    static void DeleteUserDataInRegistry(const CXString& subKey, const CXString& valueName,
                                         bool versioned, win::HKEY root);
    // True unless the key cannot be opened or the value is missing (a value
    // that exists but cannot be read counts as existing).
    static bool DoesUserDataExistInRegistry(const CXString& subKey, const CXString& valueName,
                                            bool versioned, win::HKEY root);

    // User names; false (or an empty text) when the name cannot be read.
    static bool GetCurrentUserName(CXString& name);
    static CXString GetThreadUserName();
    // Leaves upn as it was on failure (a local account has none).
    static bool GetUserPrincipalName(CXString& upn);
    // The DNS domain of the canonical name, else the account's domain by its SID.
    static bool GetCurrentUsersDomain(CXString& domain);
    // The workstation service's logon domain; domain unchanged on failure.
    static bool GetCurrentUsersDomainViaNetWkstaUserGetInfo(CXString& domain);

    // Folders: the Windows folder when the shell gives none.
    static CXString GetShellFolderPath(int csidl);
    CXString GetUserApplicationDirectory() const;
    CXString GetPersonalFolder() const;
    // As the system gives it, normally with a trailing backslash; empty on failure.
    static CXString GetTempFolderPath();
    // "en-us", "de", "pt-br", "zh-chs", ... from the user-interface language.
    static CXString GetCurrentUserUILanguage();

    // S_FALSE (1) when no session is active; otherwise S_OK when the last
    // active session examined could be resolved to its account, E_FAIL when
    // not (the system grants the session tokens only to a LocalSystem
    // service). hasSession tells whether account and domain (compared
    // without regard to case) are logged on to an active session.
    static win::LONG DoesUserHaveActiveDesktopSession(const CXString& accountName,
                                                      const CXString& domain, bool& hasSession);
};
