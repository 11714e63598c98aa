/*
 * Asks WinVerifyTrust for its verdict on a file and turns the status into one sentence for a log
 * or a caller. The class's single-file check fills the request, makes the call and passes the
 * status on to the wording step, which must follow at once because one status is explained by the
 * thread's last error. The check of a DLL with its dependents and the exported C function both go
 * through that single-file check; the C function adds the bounded copy and keeps exceptions from
 * crossing its boundary.
 */
#include "protection/DigitalSignature.h"

#include "platform/crypto/WinTrust.h"
#include "platform/kernel/LastError.h"

#include <algorithm>

namespace {

constexpr unsigned int kLargestBufferChars = 0x7FFFFFFF;

// The last error tells an unsigned file from one that could not be looked at.
bool isPlainlyUnsigned(win::DWORD lastError) noexcept {
    // The trust codes are negative as signed values, so the unsigned last error is cast before it
    // is compared with them.
    const auto error = static_cast<win::LONG>(lastError);
    return error == win::TRUST_E_NOSIGNATURE || error == win::TRUST_E_SUBJECT_FORM_UNKNOWN ||
           error == win::TRUST_E_PROVIDER_UNKNOWN;
}

void describe(win::LONG status, const win::WCHAR* path, CXString& message) {
    switch (status) {
    case 0:
        message.Format(u"The file \"%s\" is signed and the signature was verified.\n", path);
        return;
    case win::TRUST_E_NOSIGNATURE:
        // The last error is read before the message is formatted, since another platform call
        // could overwrite it.
        if (isPlainlyUnsigned(win::GetLastError())) {
            message.Format(u"The file \"%s\" is not signed.\n", path);
        } else {
            message.Format(u"An unknown error occurred trying to verify the signature of the "
                           u"\"%s\" file.\n",
                           path);
        }
        return;
    case win::TRUST_E_EXPLICIT_DISTRUST:
        message.Format(u"The signature is present for \"%s\", but specifically disallowed.\n",
                       path);
        return;
    case win::TRUST_E_SUBJECT_NOT_TRUSTED:
        message.Format(u"The signature is present for \"%s\", but not trusted.\n", path);
        return;
    case win::CRYPT_E_SECURITY_SETTINGS:
        // The sentence ends as it always has: a backslash and an "n", no
        // closing quote; readers of old logs match it so.
        message.Format(u"CRYPT_E_SECURITY_SETTINGS - The hash representing the subject or the "
                       u"publisher wasn't explicitly trusted by the admin and admin policy has "
                       u"disabled user trust. No signature, publisher or timestamp errors. "
                       u"File: \"%s\\n",
                       path);
        return;
    case win::CERT_E_UNTRUSTEDROOT:
        message.Format(u"The signature is present for \"%s\", but the certificate chain "
                       u"terminated in a root certificate which is not trusted by the trust "
                       u"provider.\n",
                       path);
        return;
    default:
        // Any other status is given as its hexadecimal code, without the path: CERT_E_EXPIRED
        // gives "Error is: 0x800b0101."
        message.Format(u"Error is: 0x%x.\n", static_cast<unsigned int>(status));
        return;
    }
}

} // namespace

DigitalSignature::DigitalSignature() = default;

DigitalSignature::~DigitalSignature() = default;

bool DigitalSignature::VerifyDigitalSignature(const win::WCHAR* path, CXString& message) {
    message.Empty();
    win::WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;
    file.hFile = nullptr;
    file.pgKnownSubject = nullptr;

    win::WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.pPolicyCallbackData = nullptr;
    data.pSIPClientData = nullptr;
    data.dwUIChoice = win::WTD_UI_NONE;
    data.fdwRevocationChecks = win::WTD_REVOKE_NONE;
    // The choice tells WinVerifyTrust which member of the union to read, so it must change
    // together with pFile.
    data.dwUnionChoice = win::WTD_CHOICE_FILE;
    data.pFile = &file;
    // With this action no state handle is kept between calls, so no second call is needed to close
    // one.
    data.dwStateAction = win::WTD_STATEACTION_IGNORE;
    data.hWVTStateData = nullptr;
    data.pwszURLReference = nullptr;
    data.dwProvFlags = win::WTD_CACHE_ONLY_URL_RETRIEVAL;
    data.dwUIContext = 0;
    data.pSignatureSettings = nullptr;

    win::GUID action = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const win::LONG status = win::WinVerifyTrust(nullptr, &action, &data);
    // A null path is replaced by empty text for the wording alone, because %s needs a string; the
    // verification itself received the path as given.
    describe(status, path != nullptr ? path : u"", message);
    return status == 0;
}

bool DigitalSignature::VerifyDigitalSignaturesOnDllAndDependentDllsItDeclares(
    const win::WCHAR* dllPath, const std::vector<CXString>& dependents, CXString& message) {
    // When the DLL itself fails, the dependents are not looked at and the message keeps the DLL's
    // sentence.
    if (!VerifyDigitalSignature(dllPath, message)) {
        return false;
    }
    // The search stops at the first failure, and each check empties the message first, so the
    // failing file's sentence is the one left. An empty list gives true with the DLL's own
    // sentence.
    return std::all_of(dependents.begin(), dependents.end(), [&](const CXString& dependent) {
        return VerifyDigitalSignature(dependent, message);
    });
}

extern "C" bool VerifyDigitalSignature(const win::WCHAR* path, win::WCHAR* messageBuffer,
                                       unsigned int bufferChars) noexcept {
    try {
        CXString message;
        // The class name is needed here: without it the call would look for this C function's own
        // overloads.
        const bool verified = DigitalSignature::VerifyDigitalSignature(path, message);
        if (messageBuffer == nullptr || bufferChars == 0) {
            return verified;
        }
        if (bufferChars > kLargestBufferChars) {
            messageBuffer[0] = u'\0';
            return verified;
        }
        // The count is at least 1 here, so the subtraction cannot wrap. A count of 10 lets at most
        // 9 characters through, with the zero at index 9 at the latest; a longer sentence is cut.
        const auto copied =
            std::min<unsigned int>(bufferChars - 1, static_cast<unsigned int>(message.GetLength()));
        std::copy_n(static_cast<const win::WCHAR*>(message), copied, messageBuffer);
        messageBuffer[copied] = u'\0';
        return verified;
    } catch (...) {
        // An exception must not leave a noexcept function, which would end the process; it is
        // answered as not verified, with the buffer as the caller left it.
        return false;
    }
}
