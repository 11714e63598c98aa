// The security descriptor of an object that lives in memory (a token, a
// kernel object without a store of its own), guarded by its own lock so that
// several handles and threads read and change it safely.
#pragma once

#include "CorvaneExport.h"
#include "platform/security/DescriptorBytes.h"

#include <mutex>

namespace win {

class KELVO_API SecuredObject {
public:
    explicit SecuredObject(DescriptorModel descriptor) : descriptor_(std::move(descriptor)) {}
    virtual ~SecuredObject();
    SecuredObject(const SecuredObject&) = delete;
    SecuredObject& operator=(const SecuredObject&) = delete;

    DescriptorModel descriptor() const {
        const std::lock_guard guard(lock_);
        return descriptor_;
    }
    void setDescriptor(DescriptorModel descriptor) {
        const std::lock_guard guard(lock_);
        descriptor_ = std::move(descriptor);
    }

private:
    mutable std::mutex lock_;
    DescriptorModel descriptor_;
};

} // namespace win
