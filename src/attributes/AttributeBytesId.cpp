/*
 * Holds what the identifier classes share: allocation, type names, and the framing of a type byte
 * around a body that each class writes and reads itself. Writing asks the virtual
 * GetIdentifierState for the body and puts the type in front; reading takes the type byte first,
 * since it decides which class reads the rest.
 */
#include "attributes/AttributeBytesId.h"

#include "attributes/AttributeBytesBlockCache.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesIdFactory.h"
#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateCopy.h"
#include "attributes/AttributeBytesStateWalk.h"
#include "attributes/AttributeBytesValueId.h"

namespace {

// Indexed by type number minus ABIDE_UNSPECIFIED, so the rows must keep the order of the enum. A
// new last type needs a row here and a new upper bound in GetTypeDebugDisplayString.
constexpr const char* kTypeNames[] = {
    "ABIDE_UNSPECIFIED", "ABIDE_FEATURE",       "ABIDE_NEWFEATURE",
    "ABIDE_VALUE",       "ABIDE_NEWVALUE",      "ABIDE_LISTOFVALUESITEM",
    "ABIDE_CAPABILITY",  "ABIDE_NEWCAPABILITY", "ABIDE_NAMESPACE",
};

} // namespace

AttributeBytesId::~AttributeBytesId() = default;

void* AttributeBytesId::operator new(std::size_t size) {
    return AttributeBytesBlockCache::allocate(size);
}

// The virtual destructor makes size that of the actual class even when deleting through a base
// pointer, so it matches the size given to operator new.
void AttributeBytesId::operator delete(void* block, std::size_t size) noexcept {
    AttributeBytesBlockCache::release(block, size);
}

ByteBuffer AttributeBytesId::GetTypeAndIdentifierState() const {
    // The body first: a body that cannot be written (a name too long for its
    // count) fails before anything is built.
    const ByteBuffer body = GetIdentifierState();
    ByteBuffer state;
    state.reserve(1 + body.size());
    // One byte is enough because the types end at 9. Feature 5 gives 02 05 00 00 00.
    state.push_back(static_cast<unsigned char>(GetAttributeBytesIdType()));
    state.insert(state.end(), body.begin(), body.end());
    return state;
}

void AttributeBytesId::GetTypeAndIdentifierState(ByteBuffer& out) const {
    // The state is complete before the assignment starts, which is why a throw leaves out as it
    // was.
    out = GetTypeAndIdentifierState();
}

unsigned int AttributeBytesId::GetTypeAndIdentifierState(unsigned char* destination,
                                                         unsigned int size) const {
    return AttributeBytesStateCopy::copyToArray(
        GetTypeAndIdentifierState(), destination, size,
        KELVO_THROW_SITE("CPExceptionNotEnoughBytesForDesiredDataType",
                         "AttributeBytesId::GetTypeAndIdentifierState"));
}

std::unique_ptr<AttributeBytesId>
AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(const unsigned char*& position,
                                                         unsigned int& remaining) {
    // The byte is cast unchecked; a value outside the enum, such as 0 or 10, matches neither
    // shortcut below and is left to the factory to refuse.
    const auto type =
        static_cast<AttributeBytesIdEnum>(AttributeBytesStateWalk::walkByte(position, remaining));
    // The keys of settings and of their options, read before they are made:
    // the same reads as the factory's identifier would make.
    if (type == ABIDE_FEATURE) {
        return std::make_unique<AttributeBytesFeatureId>(
            AttributeBytesStateWalk::walkLong(position, remaining));
    }
    if (type == ABIDE_VALUE) {
        return std::make_unique<AttributeBytesValueId>(
            AttributeBytesStateWalk::walkLong(position, remaining));
    }
    std::unique_ptr<AttributeBytesId> identifier =
        AttributeBytesIdFactory().CreateAttributeBytesId(type);
    // If the body ends early, the exception leaves through here and the unique_ptr frees the
    // half-read identifier.
    identifier->WalkBufferToSetIdentifier(position, remaining);
    return identifier;
}

void AttributeBytesId::AppendIdentifierState(ByteBuffer& out) const {
    AttributeBytesStateAppend::appendBody(out, GetIdentifierState());
}

const char* AttributeBytesId::GetTypeDebugDisplayString(AttributeBytesIdEnum type) noexcept {
    // Guards the table: types 1 to 9 map to rows 0 to 8, and a number cast from a raw byte may lie
    // outside them.
    if (type < ABIDE_UNSPECIFIED || type > ABIDE_NAMESPACE) {
        return "UNKNOWN!";
    }
    return kTypeNames[type - ABIDE_UNSPECIFIED];
}

const char* AttributeBytesId::GetTypeDebugDisplayString() const {
    return GetTypeDebugDisplayString(GetAttributeBytesIdType());
}

bool AttributeBytesId::operator==(const AttributeBytesId& other) const {
    return GetAttributeBytesIdType() == other.GetAttributeBytesIdType();
}

bool AttributeBytesId::operator<(const AttributeBytesId& other) const {
    return GetAttributeBytesIdType() < other.GetAttributeBytesIdType();
}
