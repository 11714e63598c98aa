#include "attributes/AttributeBytesIndexKey.h"

#include "attributes/AttributeBytesCapabilityId.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "attributes/AttributeBytesNameSpacesId.h"
#include "attributes/AttributeBytesValueId.h"

#include <typeinfo>

namespace {

std::uint64_t biased(std::int32_t number) noexcept {
    return static_cast<std::uint32_t>(number) ^ 0x80000000u;
}

// The body of an identifier of one of the library's classes by number, with
// the exact bit; 0 for any other. The class is checked, not only the type
// number, since a class of a caller's own may answer one of these types and
// order its bodies as it likes.
template <class Numbered, class Get>
bool bodyOf(const AttributeBytesId& identifier, Get get, std::uint64_t& body) noexcept {
    if (typeid(identifier) != typeid(Numbered)) {
        return false;
    }
    body = get(static_cast<const Numbered&>(identifier));
    return true;
}

std::uint64_t exactBody(const AttributeBytesId& identifier, AttributeBytesIdEnum type) noexcept {
    std::uint64_t body = 0;
    bool known = false;
    switch (type) {
    case ABIDE_FEATURE:
        known = bodyOf<AttributeBytesFeatureId>(
            identifier, [](const auto& id) { return biased(id.GetFeatureId()); }, body);
        break;
    case ABIDE_VALUE:
        known = bodyOf<AttributeBytesValueId>(
            identifier, [](const auto& id) { return biased(id.GetValueId()); }, body);
        break;
    case ABIDE_LISTOFVALUESITEM:
        known = bodyOf<AttributeBytesListOfValuesItemId>(
            identifier, [](const auto& id) { return biased(id.GetIndexValue()); }, body);
        break;
    case ABIDE_NAMESPACE:
        known = bodyOf<AttributeBytesNameSpacesId>(
            identifier, [](const auto& id) { return biased(id.GetNameSpaceId()); }, body);
        break;
    case ABIDE_CAPABILITY:
        known = bodyOf<AttributeBytesCapabilityId>(
            identifier,
            [](const auto& id) {
                const auto capability =
                    static_cast<std::uint16_t>(id.GetCapabilityTypeEnum()) ^ 0x8000u;
                return biased(id.GetFeatureId()) << 16 | capability;
            },
            body);
        break;
    default:
        break;
    }
    return known ? body | std::uint64_t{1} << 55 : 0;
}

} // namespace

AttributeBytesIndexKey::AttributeBytesIndexKey(const AttributeBytesId& identifier) noexcept
    : m_order(0) {
    const AttributeBytesIdEnum type = identifier.GetAttributeBytesIdType();
    if (type < 1 || type > 255) {
        return;
    }
    m_order = static_cast<std::uint64_t>(type) << kTypeShift | exactBody(identifier, type);
}
