/*
 * Keeps the trust settings in the SQLite database trust.db: one table of certificates, one of file
 * verdicts, both keyed by digest. MachineStore gets the schema, statements and error codes through
 * kLayout, and slot_ gets openFor to create the store for a folder. The writing methods go through
 * change, while loadAnchors and verdict read rows themselves. Methods return 0 or a Windows error
 * code, with results handed back through reference parameters.
 */
#include "platform/crypto/TrustStore.h"

#include "platform/WinError.h"
#include "platform/machine/SqliteStatementUse.h"

#include <sqlite3.h>
#include <unistd.h>

#include <iterator>

namespace win::crypto {

// The values index kStatements, so both lists must keep the same order.
enum class TrustStore::Sql : std::uint8_t {
    InsertCertificate,
    DeleteCertificate,
    AllCertificates,
    SetVerdict,
    DeleteVerdict,
    Verdict,
    Count,
};

namespace {

// Parameter numbers differ between statements: the set of a certificate is ?3 when inserting,
// where ?2 is the DER bytes, but ?2 when deleting. change binds accordingly.
constexpr const char* kStatements[] = {
    "INSERT INTO certificates(store, digest, der) VALUES(?3, ?1, ?2)"
    " ON CONFLICT(store, digest) DO NOTHING",
    "DELETE FROM certificates WHERE digest = ?1 AND store = ?2",
    "SELECT store, der FROM certificates",
    "INSERT INTO verdicts(digest, status) VALUES(?1, ?2)"
    " ON CONFLICT(digest) DO UPDATE SET status = excluded.status",
    "DELETE FROM verdicts WHERE digest = ?1",
    "SELECT status FROM verdicts WHERE digest = ?1",
};
// Catches a statement added to one list only; it cannot notice two that are swapped.
static_assert(std::size(kStatements) == static_cast<std::size_t>(TrustStore::Sql::Count));

// One step that creates both tables. The certificate key includes the set, so the same certificate
// can be a root and disallowed at once.
constexpr const char* kSchemaSteps[] = {
    "CREATE TABLE IF NOT EXISTS certificates("
    " store INTEGER NOT NULL, digest BLOB NOT NULL, der BLOB NOT NULL,"
    " PRIMARY KEY(store, digest)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS verdicts("
    " digest BLOB PRIMARY KEY, status INTEGER NOT NULL) WITHOUT ROWID;",
};

constexpr MachineDatabase::Errors kErrors{
    .ioFailure = ERROR_GEN_FAILURE,
    .ioAccessDenied = true,
    .corrupt = ERROR_GEN_FAILURE,
    .constraint = ERROR_GEN_FAILURE,
    .tooBig = ERROR_GEN_FAILURE,
    .other = ERROR_GEN_FAILURE,
};

constexpr MachineStore::Layout kLayout{
    .fileName = "trust.db",
    .errors = kErrors,
    .schemaSteps = kSchemaSteps,
    .statements = kStatements,
};

} // namespace

// constinit makes the slot ready before any dynamic initializer runs, so start-up code in other
// sources can already use it.
constinit MachineStoreSlot TrustStore::slot_(&TrustStore::openFor);

TrustStore::TrustStore(std::string folder, long pid)
    : MachineStore(kLayout, std::move(folder), pid) {}

DWORD TrustStore::current(TrustStore*& store) noexcept {
    MachineStore* opened = nullptr;
    const DWORD error = slot_.current(opened);
    // The downcast holds because the slot is built with openFor, which creates nothing but
    // TrustStore objects.
    store = static_cast<TrustStore*>(opened);
    return error;
}

DWORD TrustStore::openFor(const std::string& folder,
                          std::unique_ptr<MachineStore>& store) noexcept {
    // The function is noexcept, so an exception from the allocation or the constructor must become
    // an error code here. The caller's pointer is set only once open has succeeded.
    try {
        std::unique_ptr<TrustStore> opened(new TrustStore(folder, static_cast<long>(::getpid())));
        if (const DWORD error = opened->open(); error != 0) {
            return error;
        }
        store = std::move(opened);
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

SqliteStatement& TrustStore::statement(Sql which) noexcept {
    return MachineStore::statement(static_cast<std::size_t>(which));
}

// One change keyed by a digest (?1), with a number (?2) and, for a
// certificate, its DER bytes (?2) and set (?3).
DWORD TrustStore::change(Sql which, const BYTE* key, std::size_t keySize, std::int64_t value,
                         std::string_view der) {
    SqliteStatementUse use(statement(which));
    if (!use) {
        return lastFailure();
    }
    use.bindBlob(1, key, keySize);
    // DeleteVerdict has ?1 alone, so its value is dropped. The rest take the number as ?2, except
    // the insert, which needs that place for the DER bytes.
    if (which == Sql::InsertCertificate) {
        use.bindBlob(2, der.data(), der.size());
        use.bind(3, value);
    } else if (which != Sql::DeleteVerdict) {
        use.bind(2, value);
    }
    const int code = use.step();
    // SQLITE_DONE says the statement ran, not that a row changed: adding a certificate already
    // there or removing one that is absent also gives 0.
    return code == SQLITE_DONE ? 0 : fail(code);
}

DWORD TrustStore::addCertificate(Certificates which, const CertificateDigest& digest,
                                 std::string_view der) {
    return change(Sql::InsertCertificate, digest.data(), digest.size(),
                  static_cast<std::int64_t>(which), der);
}

DWORD TrustStore::removeCertificate(Certificates which, const CertificateDigest& digest) {
    return change(Sql::DeleteCertificate, digest.data(), digest.size(),
                  static_cast<std::int64_t>(which), {});
}

// Adds to the anchors without emptying them first. If a step fails partway, the certificates read
// before it stay in, so the result is complete only when 0 comes back.
DWORD TrustStore::loadAnchors(TrustAnchors& anchors) {
    SqliteStatementUse select(statement(Sql::AllCertificates));
    if (!select) {
        return lastFailure();
    }
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        const auto [bytes, size] = select.blob(1);
        // SQLite's column memory lasts only until the next step, so the view must be used up
        // within this pass of the loop.
        const std::string_view der(reinterpret_cast<const char*>(bytes), size);
        // Rows were checked when they were added; one damaged since then
        // only drops out.
        if (select.integer(0) == static_cast<std::int64_t>(Certificates::Root)) {
            anchors.addRoot(der);
        } else {
            anchors.addDisallowed(der);
        }
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

// Setting a verdict again replaces the old status, whereas adding a certificate again keeps the
// stored row.
DWORD TrustStore::setVerdict(const FileDigest& file, LONG status) {
    return change(Sql::SetVerdict, file.data(), file.size(), status, {});
}

DWORD TrustStore::clearVerdict(const FileDigest& file) {
    return change(Sql::DeleteVerdict, file.data(), file.size(), 0, {});
}

// The return value tells only whether the lookup worked. A file without a verdict gives 0 with
// status 0; the digest is the primary key, so one step finds the only possible row.
DWORD TrustStore::verdict(const FileDigest& file, LONG& status) {
    status = 0;
    SqliteStatementUse select(statement(Sql::Verdict));
    if (!select) {
        return lastFailure();
    }
    select.bindBlob(1, file.data(), file.size());
    const int code = select.step();
    if (code == SQLITE_ROW) {
        status = static_cast<LONG>(select.integer(0));
        return 0;
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

} // namespace win::crypto
