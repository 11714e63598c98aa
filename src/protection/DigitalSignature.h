// DigitalSignature: whether a file carries an Authenticode signature that the
// machine trusts, with a sentence that says so or why not. A check of the
// file on disk: it is never loaded or run, nothing is shown, and no
// revocation data is fetched.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <vector>

class KELVO_API DigitalSignature {
public:
    DigitalSignature();
    virtual ~DigitalSignature();

    // True only for a verified signature; message is emptied and then holds
    // the sentence of the outcome, the path in it. Throws nothing but
    // std::bad_alloc.
    static bool VerifyDigitalSignature(const win::WCHAR* path, CXString& message);

    // The DLL, then each dependent in order, up to the first that fails;
    // message holds the sentence of the last file verified.
    static bool VerifyDigitalSignaturesOnDllAndDependentDllsItDeclares(
        const win::WCHAR* dllPath, const std::vector<CXString>& dependents, CXString& message);
};

// The verification of DigitalSignature::VerifyDigitalSignature, its sentence
// copied into the caller's buffer: nothing for a null buffer or a count of 0,
// only a terminating zero for a count over 0x7FFFFFFF, else at most count - 1
// characters and a zero. The result is the verification's, whatever the copy.
extern "C" KELVO_API bool VerifyDigitalSignature(const win::WCHAR* path, win::WCHAR* messageBuffer,
                                                 unsigned int bufferChars) noexcept;
