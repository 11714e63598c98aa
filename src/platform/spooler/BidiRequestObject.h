// The stand-in's IBidiRequest: the schema path a caller set and the answers
// the bidi spooler object put there when it sent the request. Used from one
// apartment, so its state takes no lock.
#pragma once

#include "platform/spooler/Bidi.h"
#include "platform/spooler/SpoolerStore.h"

#include <string>
#include <vector>

namespace win::spooler {

class BidiRequestObject final : public SingleInterfaceObject<IBidiRequest> {
public:
    HRESULT SetSchema(LPCWSTR schema) noexcept override;
    HRESULT GetOutputData(DWORD index, LPWSTR* schema, DWORD* type, BYTE** data,
                          DWORD* size) noexcept override;
    HRESULT GetEnumCount(DWORD* count) noexcept override;

    // For the bidi spooler object: the request's schema (empty when none was
    // set) and the answers of its send, which replace any earlier ones.
    const std::u16string& schema() const noexcept { return schema_; }
    void answer(std::vector<BidiValueRecord> items) noexcept { answers_ = std::move(items); }

    // The object behind an interface pointer, when it is one of ours.
    static BidiRequestObject* of(IBidiRequest* request) noexcept;

private:
    std::u16string schema_;
    std::vector<BidiValueRecord> answers_;
};

} // namespace win::spooler
