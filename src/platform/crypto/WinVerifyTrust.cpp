/*
 * Answers WinVerifyTrust by passing a call through stages that each can end it: an armed fault,
 * the check of the arguments, the file read, the trust store and last the signature check. The
 * stages hand on a TrustOutcome, a status paired with a last error, where status 0 means go on.
 * Only the entry point sets the thread's last error from it, after all other work, so calls made
 * on the way cannot overwrite it.
 */
#include "platform/WinError.h"
#include "platform/crypto/AuthenticodeVerifier.h"
#include "platform/crypto/TrustStore.h"
#include "platform/crypto/TrustSubjectFile.h"
#include "platform/crypto/WinTrust.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemTime.h"
#include "platform/machine/FaultInjection.h"

#include <new>
#include <vector>

namespace win {
namespace {

using crypto::TrustOutcome;

// The emulated machine's clock, so a test that holds it also decides which
// certificates are still valid.
std::time_t machineTime() noexcept {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // As an example, 116444736010000000 ticks less the epoch leaves 10000000, which is second 1.
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
    constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
    constexpr std::int64_t kTicksPerSecond = 10000000LL;
    return static_cast<std::time_t>((ticks - kUnixEpochTicks) / kTicksPerSecond);
}

// Each test guards the reads after it: data is checked for null and size before its other fields
// are used, and pFile is looked at only once the union choice says it is a file.
TrustOutcome refuseCall(const GUID* action, const WINTRUST_DATA* data) noexcept {
    if (action == nullptr || !(*action == WINTRUST_ACTION_GENERIC_VERIFY_V2)) {
        return TrustOutcome::of(TRUST_E_PROVIDER_UNKNOWN);
    }
    if (data == nullptr || data->cbStruct != sizeof(WINTRUST_DATA) ||
        data->dwStateAction != WTD_STATEACTION_IGNORE) {
        return TrustOutcome::of(E_INVALIDARG);
    }
    if (data->dwUnionChoice != WTD_CHOICE_FILE) {
        return TrustOutcome::of(TRUST_E_SUBJECT_FORM_UNKNOWN);
    }
    const WINTRUST_FILE_INFO* file = data->pFile;
    if (file == nullptr || file->cbStruct != sizeof(WINTRUST_FILE_INFO) ||
        file->pcwszFilePath == nullptr) {
        return TrustOutcome::of(E_INVALIDARG);
    }
    return {};
}

TrustOutcome verifyFile(const WINTRUST_DATA& data) {
    std::vector<BYTE> bytes;
    if (const DWORD error = crypto::TrustSubjectFile::read(data.pFile->pcwszFilePath, bytes);
        error != 0) {
        return {TRUST_E_NOSIGNATURE, error};
    }
    // The digest and the signature check below use the same buffer, so the verdict looked up
    // belongs to exactly the bytes that are verified.
    crypto::FileDigest digest{};
    if (!crypto::TrustSubjectFile::digestOf(bytes, digest)) {
        return TrustOutcome::of(E_OUTOFMEMORY);
    }
    LONG verdict = 0;
    crypto::TrustAnchors anchors;
    // Verdict and anchors are read in one hold of the store's lock, which is released before the
    // longer signature check. A failed verdict lookup skips the anchors.
    const DWORD storeError = crypto::TrustStore::with([&](crypto::TrustStore& store) {
        const DWORD error = store.verdict(digest, verdict);
        return error != 0 ? error : store.loadAnchors(anchors);
    });
    if (storeError != 0) {
        // Without its store the machine trusts nothing.
        return {TRUST_E_SYSTEM_ERROR, storeError};
    }
    if (verdict != 0) {
        return TrustOutcome::of(verdict);
    }
    TrustOutcome outcome = crypto::verifyAuthenticodeImage(ByteView(bytes.data(), bytes.size()),
                                                           anchors, machineTime());
    // Only a success is replaced, so a file that fails for another reason keeps that more precise
    // status.
    if (outcome.status == 0 && data.fdwRevocationChecks != WTD_REVOKE_NONE) {
        outcome = TrustOutcome::of(CERT_E_REVOCATION_FAILURE);
    }
    return outcome;
}

} // namespace

LONG WinVerifyTrust(HWND, GUID* action, void* data) noexcept {
    if (const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::WinVerifyTrust);
        injected != 0) {
        SetLastError(injected);
        return static_cast<LONG>(injected);
    }
    const auto* trustData = static_cast<const WINTRUST_DATA*>(data);
    TrustOutcome outcome = refuseCall(action, trustData);
    if (outcome.status == 0) {
        // The function is noexcept, so an allocation failure that escaped from verifyFile would
        // end the process.
        try {
            outcome = verifyFile(*trustData);
        } catch (const std::bad_alloc&) {
            outcome = TrustOutcome::of(E_OUTOFMEMORY);
        }
    }
    SetLastError(outcome.lastError);
    return outcome.status;
}

} // namespace win
