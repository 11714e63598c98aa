// NoCoreDllsAttributeBytesDebugDisplayHelper: the library's own display helper,
// used wherever the library needs one and was given none. Numbers show in
// decimal and hexadecimal, names unchanged (the interface's default texts).
#pragma once

#include "CorvaneExport.h"
#include "attributes/IAttributeBytesDebugDisplayHelper.h"

// Turns ids and names into diagnostic text and can duplicate itself, so code that knows only the
// interface can obtain a helper of its own. It has no data members, so one instance behaves like
// another and copies are interchangeable.
class KELVO_API NoCoreDllsAttributeBytesDebugDisplayHelper final
    : public IAttributeBytesDebugDisplayHelper {
public:
    // Has to be declared because the copy constructor below suppresses the implicit default
    // constructor.
    NoCoreDllsAttributeBytesDebugDisplayHelper() = default;
    NoCoreDllsAttributeBytesDebugDisplayHelper(const NoCoreDllsAttributeBytesDebugDisplayHelper&) =
        default;
    // Nothing is assigned since there is no state. A data member added later would have to be
    // copied here by hand.
    NoCoreDllsAttributeBytesDebugDisplayHelper&
    operator=(const NoCoreDllsAttributeBytesDebugDisplayHelper&) {
        return *this;
    }
    ~NoCoreDllsAttributeBytesDebugDisplayHelper() override;

    // Returns the interface's pointer type because overrides returning unique_ptr cannot narrow
    // the type as raw pointers can.
    std::unique_ptr<IAttributeBytesDebugDisplayHelper> clone() const override;
    void PushBackDisplayStringForAttributeBytesFeatureId(Buffer& buffer,
                                                         const CXString& name) const override;
    void PushBackDisplayStringForAttributeBytesFeatureId(Buffer& buffer,
                                                         std::int32_t featureId) const override;
    void
    PushBackDisplayStringForAttributeBytesCapabilityId(Buffer& buffer, const CXString& name,
                                                       std::int16_t capabilityType) const override;
    void
    PushBackDisplayStringForAttributeBytesCapabilityId(Buffer& buffer, std::int32_t featureId,
                                                       std::int16_t capabilityType) const override;
    void PushBackDisplayStringForAttributeBytesValueId(Buffer& buffer,
                                                       std::int32_t valueId) const override;
};
