// CActiveDirectoryServer: a directory (LDAP) server that the driver family
// publishes printers to. Binding to the server and the calls that set its
// state lie outside this library; what is fixed here is the part of its
// layout that the five inline accessors read, in member order, so code that
// holds one reads the same state. The members are set by the code that binds
// the server (a derived class).
#pragma once

#include "platform/WinTypes.h"

class CActiveDirectoryServer {
public:
    // 1 once the directory object is set, else 0.
    int IsInitialized() const noexcept { return m_pDirectoryObject != nullptr ? 1 : 0; }
    // Non-zero when the directory service interfaces (ADSI) could not be loaded.
    int IsAdsiLoadError() const noexcept { return m_nAdsiLoadError; }
    // Non-zero when the directory server could not be opened.
    int IsServerOpenFailedError() const noexcept { return m_nServerOpenFailed; }
    // The LDAP path (ADsPath) of the server; not owned.
    const win::WCHAR* GetPtrToLdapAdsPath() const noexcept { return m_pszLdapAdsPath; }
    // The result of the last directory call.
    win::LONG GetLastHresult() const noexcept { return m_hrLast; }

protected:
    void* m_pDirectoryObject = nullptr; // the bound server object; null before
    const win::WCHAR* m_pszLdapAdsPath = nullptr;
    win::HRESULT m_hrLast = 0;
    int m_nAdsiLoadError = 0;
    int m_nServerOpenFailed = 0;
};
