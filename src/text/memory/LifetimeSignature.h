// Integrity tags that long-lived objects (facilities, pools) write when their
// life ends, so that code running during unload can tell the object is gone.
// A plain store into an object whose life ends right after it is a dead store
// to the optimiser, which drops it; these accessors go through volatile, which
// the compiler must keep, and read the tag back the same way.
#pragma once

#include <type_traits>

template <class Tag>
inline void storeSignatureOnDestruction(Tag& signature, Tag destroyedValue) noexcept {
    static_assert(std::is_integral_v<Tag>, "a signature is an integer tag");
    *static_cast<volatile Tag*>(&signature) = destroyedValue;
}

// The tag as memory holds it, also after the object's destructor has run.
template <class Tag>
inline Tag readSignature(const Tag& signature) noexcept {
    static_assert(std::is_integral_v<Tag>, "a signature is an integer tag");
    return *static_cast<const volatile Tag*>(&signature);
}
