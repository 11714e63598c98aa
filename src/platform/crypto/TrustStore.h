// The emulated machine's trust store: trust.db in the machine folder, SQLite
// in WAL mode with a busy timeout (MachineStore), so every process of the
// machine sees the same trusted roots, disallowed certificates and per-file
// verdicts, and a killed process loses nothing it was told was written.
//
// Tables (schema version in meta):
//   certificates(store, digest, der)  the DER certificates of the trusted
//            roots (store 0) and the disallowed ones (store 1), one row
//            per certificate, keyed by the SHA-256 digest of the DER form.
//   verdicts(digest, status)  the policy's status for a file, keyed by the
//            SHA-256 digest of its bytes, so a copy, a link or a rename of the
//            file carries it and a changed file no longer does.
//   meta(name, value)  "schema-version".
//
// Every use runs under the slot's process lock; every change is one
// statement. Operations answer a Windows error code. A later schema joins as
// one more step of the schema steps.
#pragma once

#include "platform/WinTypes.h"
#include "platform/crypto/TrustAnchors.h"
#include "platform/machine/MachineStore.h"
#include "platform/machine/MachineStoreSlot.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace win::crypto {

using FileDigest = std::array<BYTE, 32>;

class TrustStore final : public MachineStore {
public:
    enum class Certificates : std::uint8_t { Root, Disallowed };

    // Runs work(store) under the process lock on the store of the current
    // machine folder (opened and created when needed).
    template <class Work>
    static DWORD with(Work&& work) {
        const std::unique_lock<std::mutex> held = slot_.lock();
        TrustStore* store = nullptr;
        if (const DWORD error = current(store); error != 0) {
            return error;
        }
        return work(*store);
    }

    // der is a DER certificate; adding one that is there already changes nothing.
    DWORD addCertificate(Certificates which, const CertificateDigest& digest, std::string_view der);
    DWORD removeCertificate(Certificates which, const CertificateDigest& digest);
    // Both sets of certificates into anchors.
    DWORD loadAnchors(TrustAnchors& anchors);

    DWORD setVerdict(const FileDigest& file, LONG status);
    DWORD clearVerdict(const FileDigest& file);
    // The verdict for the file, or 0 when the policy says nothing of it.
    DWORD verdict(const FileDigest& file, LONG& status);

    enum class Sql : std::uint8_t;

private:
    TrustStore(std::string folder, long pid);
    static DWORD current(TrustStore*& store) noexcept;
    static DWORD openFor(const std::string& folder, std::unique_ptr<MachineStore>& store) noexcept;
    SqliteStatement& statement(Sql which) noexcept;
    DWORD change(Sql which, const BYTE* key, std::size_t keySize, std::int64_t value,
                 std::string_view third);

    static MachineStoreSlot slot_;
};

} // namespace win::crypto
