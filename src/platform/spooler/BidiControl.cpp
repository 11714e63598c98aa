/*
 * Puts the answer a queue's device will give for one schema path into the spooler store. Each
 * setter turns its value into the bytes of its bidi type and hands them to storeValue, which finds
 * the queue by name and stores the record under its id. Results are Win32 error codes, 0 for
 * success.
 */
#include "platform/machine/BidiControl.h"

#include "platform/WinError.h"
#include "platform/spooler/Bidi.h"
#include "platform/spooler/SpoolerStore.h"

#include <new>

namespace win::machine {
namespace {

DWORD storeValue(const std::u16string& queueName, const std::u16string& schema,
                 const spooler::BidiValueRecord& value) {
    if (schema.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        return spooler::SpoolerStore::with([&](spooler::SpoolerStore& store) {
            std::int64_t queue = 0;
            std::vector<BYTE> security;
            if (const DWORD error = store.queueAccess(queueName, queue, security); error != 0) {
                return error;
            }
            return store.setBidiValue(queue, schema, value);
        });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

DWORD setBidiString(const std::u16string& queueName, const std::u16string& schema,
                    const std::u16string& value) {
    spooler::BidiValueRecord record{BIDI_STRING, {}};
    const auto* units = reinterpret_cast<const BYTE*>(value.c_str());
    // The terminating zero is stored and counted too: "ab" becomes 6 bytes.
    record.data.assign(units, units + (value.size() + 1) * sizeof(char16_t));
    return storeValue(queueName, schema, record);
}

DWORD setBidiInteger(const std::u16string& queueName, const std::u16string& schema,
                     std::int32_t value) {
    spooler::BidiValueRecord record{BIDI_INT, std::vector<BYTE>(4)};
    const auto bits = static_cast<std::uint32_t>(value);
    // Low byte first whatever the host's order: 258 is stored as 02 01 00 00.
    for (std::size_t i = 0; i < 4; ++i) {
        record.data[i] = static_cast<BYTE>(bits >> (8 * i));
    }
    return storeValue(queueName, schema, record);
}

} // namespace win::machine
