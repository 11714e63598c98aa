/*
 * Reads, writes and deletes single registry values by hive, key path and name, without opening a
 * key handle. Each operation does its hive look-up, path walk and value access inside one
 * RegistryStore::with call. Text and DWORD values are turned to and from little-endian bytes here,
 * outside the store. Exceptions end in this code: the public readers answer false, the writers and
 * deleteFact an error code.
 */
#include "platform/registry/RegistryFacts.h"

#include "platform/WinError.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryText.h"
#include "platform/security/ThreadIdentity.h"

#include <vector>

namespace win::registry {
namespace {

DWORD hiveOf(RegistryStore& store, FactHive hive, KeyId& id) {
    if (hive == FactHive::LocalMachine) {
        id = kMachineHive;
        return 0;
    }
    // The catch covers both the identity look-up and userHive, so even an allocation failure in
    // either comes back as ERROR_ACCESS_DENIED and does not reach the callers' own handlers.
    try {
        return store.userHive(ThreadIdentity::currentUserSidText(), id);
    } catch (...) {
        return ERROR_ACCESS_DENIED; // the thread's identity cannot be told
    }
}

DWORD readFact(FactHive hive, std::u16string_view key, std::u16string_view name, DWORD& type,
               std::vector<BYTE>& bytes) noexcept {
    try {
        return RegistryStore::with([&](RegistryStore& store) {
            std::vector<std::u16string_view> path;
            splitKeyPath(key, path);
            KeyId id = 0;
            DWORD error = hiveOf(store, hive, id);
            // Each step runs only while error is still 0, so the first failure is the one
            // returned. id goes in as the hive and comes out as the key at the end of the path.
            error = error != 0 ? error : store.openPath(id, path, id);
            DWORD size = 0;
            // The first read passes no buffer and only learns the size; the second fetches the
            // data. Both belong to one with call, so the size and the bytes describe the same
            // value.
            error = error != 0 ? error : store.readValue(id, name, &type, nullptr, &size);
            if (error == 0) {
                bytes.resize(size);
                error = store.readValue(id, name, &type, bytes.data(), &size);
                // Cuts the buffer to the size the second read reported.
                bytes.resize(size);
            }
            return error;
        });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Unlike readFact it lets exceptions through; writeFactText and writeFactDword catch them.
DWORD writeFact(FactHive hive, std::u16string_view key, std::u16string_view name, DWORD type,
                const std::vector<BYTE>& bytes) {
    return RegistryStore::with([&](RegistryStore& store) {
        std::vector<std::u16string_view> path;
        splitKeyPath(key, path);
        KeyId id = 0;
        bool created = false;
        DWORD error = hiveOf(store, hive, id);
        // Makes the missing keys of the path, where readFact would fail on them. Whether a key was
        // created is not passed on.
        error = error != 0 ? error : store.createPath(id, path, false, id, created);
        return error != 0 ? error
                          : store.writeValue(id, name, type, bytes.data(),
                                             static_cast<DWORD>(bytes.size()));
    });
}

} // namespace

// The stored type is not checked: the bytes of any value are decoded as UTF-16. When the value
// cannot be read, text keeps its old content, as it is cleared only afterwards.
bool readFactText(FactHive hive, std::u16string_view key, std::u16string_view name,
                  std::u16string& text) noexcept {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (readFact(hive, key, name, type, bytes) != 0) {
        return false;
    }
    try {
        text.clear();
        // Takes byte pairs, low byte first: 41 00 42 00 00 00 gives A, B and a NUL, which the loop
        // below removes. Testing i + 1 skips an odd last byte and also holds for an empty value.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        while (!text.empty() && text.back() == u'\0') {
            text.pop_back();
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool readFactDword(FactHive hive, std::u16string_view key, std::u16string_view name,
                   DWORD& value) noexcept {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (readFact(hive, key, name, type, bytes) != 0 || bytes.size() < 4) {
        return false;
    }
    // Each byte is widened to DWORD before its shift, so the top byte cannot run into a sign bit.
    // Bytes 78 56 34 12 give 0x12345678; bytes after the fourth are ignored.
    value = DWORD{bytes[0]} | (DWORD{bytes[1]} << 8) | (DWORD{bytes[2]} << 16) |
            (DWORD{bytes[3]} << 24);
    return true;
}

DWORD writeFactText(FactHive hive, std::u16string_view key, std::u16string_view name,
                    std::u16string_view text) noexcept {
    try {
        std::vector<BYTE> bytes;
        for (const char16_t unit : text) {
            // Low byte first, the order readFactText expects: 0x20AC is stored as AC 20.
            bytes.push_back(static_cast<BYTE>(unit & 0xFF));
            bytes.push_back(static_cast<BYTE>(unit >> 8));
        }
        // The terminating NUL unit counts in the stored size: a two-letter text takes 6 bytes, an
        // empty one 2.
        bytes.push_back(0);
        bytes.push_back(0);
        return writeFact(hive, key, name, REG_SZ, bytes);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD writeFactDword(FactHive hive, std::u16string_view key, std::u16string_view name,
                     DWORD value) noexcept {
    try {
        // 0x000004E4 is stored as E4 04 00 00.
        const std::vector<BYTE> bytes = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                                         static_cast<BYTE>(value >> 16),
                                         static_cast<BYTE>(value >> 24)};
        return writeFact(hive, key, name, REG_DWORD, bytes);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD deleteFact(FactHive hive, std::u16string_view key, std::u16string_view name) noexcept {
    try {
        const DWORD error = RegistryStore::with([&](RegistryStore& store) {
            std::vector<std::u16string_view> path;
            splitKeyPath(key, path);
            KeyId id = 0;
            DWORD result = hiveOf(store, hive, id);
            // Opens the path without creating it, so deleting a fact that was never written leaves
            // no new keys behind.
            result = result != 0 ? result : store.openPath(id, path, id);
            return result != 0 ? result : store.deleteValue(id, name);
        });
        // Whichever step reported the missing item, the fact is gone, so repeating a delete
        // succeeds; other errors are returned as they are.
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::registry
