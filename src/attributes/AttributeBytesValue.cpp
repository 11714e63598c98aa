/*
 * Handles what value classes share: the block memory, the type and flag bytes ahead of each body,
 * the type names and the checked step down to a list. Writing asks the class for its body through
 * GetValueState and puts the two bytes in front. Reading goes the other way: the type byte picks
 * the class, either in the switch here or through the factory, then the flag and the body are
 * taken from the same moving position. Reads must therefore keep the order in which the bytes were
 * written.
 */
#include "attributes/AttributeBytesValue.h"

#include "attributes/AttributeBytesBlockCache.h"
#include "attributes/AttributeBytesBooleanValue.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListValue.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesStateAppend.h"
#include "attributes/AttributeBytesStateCopy.h"
#include "attributes/AttributeBytesStateWalk.h"
#include "attributes/AttributeBytesValueFactory.h"
#include "attributes/NoCoreDllsAttributeBytesDebugDisplayHelper.h"

#include <utility>

namespace {

// Indexed by type number less ABVTE_UNSPECIFIED, so the names must stay in the order of the enum,
// without gaps: type 3 takes entry 2, "ABVTE_INTEGER".
constexpr const char* kTypeNames[] = {
    "ABVTE_UNSPECIFIED",      "ABVTE_OPTION",    "ABVTE_INTEGER",
    "ABVTE_STRING",           "ABVTE_BOOLEAN",   "ABVTE_RANGE",
    "ABVTE_RANGEOFDIMENSION", "ABVTE_DIMENSION", "ABVTE_RESOLUTION",
    "ABVTE_DATABLOB",         "ABVTE_LIST",      "ABVTE_DATETIME",
};

[[noreturn]] void throwNotAList(const char* typeName) {
    kelvoThrow<CPExceptionAttributeValueTypeMismatch>(
        KELVO_THROW_SITE("CPExceptionAttributeValueTypeMismatch",
                         "AttributeBytesValue::GetListValue"),
        "Can't convert a '%s' object to an AttributeBytesListValue!", typeName);
}

} // namespace

AttributeBytesValue::~AttributeBytesValue() = default;

void* AttributeBytesValue::operator new(std::size_t size) {
    return AttributeBytesBlockCache::allocate(size);
}

// The virtual destructor makes size that of the object's actual class even when it is deleted
// through a base pointer, so the cache gets back the same size that operator new asked for.
void AttributeBytesValue::operator delete(void* block, std::size_t size) noexcept {
    AttributeBytesBlockCache::release(block, size);
}

ByteBuffer AttributeBytesValue::GetTypeAndValueState() const {
    // The body first: a body that cannot be written (a text too long for its
    // count) fails before anything is built.
    const ByteBuffer body = GetValueState();
    ByteBuffer state;
    state.reserve(2 + body.size());
    state.push_back(static_cast<unsigned char>(GetAttributeBytesValueType()));
    // The byte is the inverse of the member: 0 stands for specified, and the reader tests for == 0
    // to match.
    state.push_back(m_isSpecified ? 0 : 1);
    state.insert(state.end(), body.begin(), body.end());
    return state;
}

void AttributeBytesValue::GetTypeAndValueState(ByteBuffer& out) const {
    // The assignment runs only after the whole state has been built, which is what keeps out
    // unchanged on a throw.
    out = GetTypeAndValueState();
}

unsigned int AttributeBytesValue::GetTypeAndValueState(unsigned char* destination,
                                                       unsigned int size) const {
    return AttributeBytesStateCopy::copyToArray(
        GetTypeAndValueState(), destination, size,
        KELVO_THROW_SITE("CPExceptionNotEnoughBytesForDesiredDataType",
                         "AttributeBytesValue::GetTypeAndValueState"));
}

std::unique_ptr<AttributeBytesValue>
AttributeBytesValue::WalkBufferToGetTypeAndCreateValue(const unsigned char*& position,
                                                       unsigned int& remaining) {
    const auto type = static_cast<AttributeBytesValueEnum>(
        AttributeBytesStateWalk::walkByte(position, remaining));
    // The commonest values are read before they are made, with the same
    // reads as below; an option so gets its identifier at once rather than a
    // default one that the body would replace.
    switch (type) {
    // Each read goes into a local of its own before the constructor call, because C++ does not fix
    // the order in which arguments are evaluated and the flag must be read before the body.
    case ABVTE_OPTION: {
        const bool isSpecified = AttributeBytesStateWalk::walkByte(position, remaining) == 0;
        std::unique_ptr<AttributeBytesId> identifier =
            AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(position, remaining);
        return std::make_unique<AttributeBytesOptionValue>(std::move(identifier), isSpecified);
    }
    case ABVTE_INTEGER: {
        const bool isSpecified = AttributeBytesStateWalk::walkByte(position, remaining) == 0;
        // The bytes 03 00 05 00 00 00 give a specified integer 5 and lower remaining by six.
        const win::LONG number = AttributeBytesStateWalk::walkLong(position, remaining);
        return std::make_unique<AttributeBytesIntegerValue>(number, isSpecified);
    }
    case ABVTE_BOOLEAN: {
        const bool isSpecified = AttributeBytesStateWalk::walkByte(position, remaining) == 0;
        const bool flag = AttributeBytesStateWalk::walkByte(position, remaining) != 0;
        return std::make_unique<AttributeBytesBooleanValue>(flag, isSpecified);
    }
    default:
        break;
    }
    // Other types start as the factory's default object and are then overwritten. When the factory
    // throws, the type byte has already been consumed, so position stands one past it.
    std::unique_ptr<AttributeBytesValue> value =
        AttributeBytesValueFactory().CreateAttributeBytesValue(
            type, NoCoreDllsAttributeBytesDebugDisplayHelper());
    value->m_isSpecified = AttributeBytesStateWalk::walkByte(position, remaining) == 0;
    // If the body ends early, the exception leaves through here and the unique pointer frees the
    // half-read value; position keeps whatever progress was made, at least past the type and flag
    // bytes.
    value->WalkBufferToSetValue(position, remaining);
    return value;
}

// Goes through a temporary buffer; a class that can write its body in place overrides this, as the
// string value does.
void AttributeBytesValue::AppendValueState(ByteBuffer& out) const {
    AttributeBytesStateAppend::appendBody(out, GetValueState());
}

AttributeBytesListValue& AttributeBytesValue::GetListValue() {
    if (!IsList()) {
        throwNotAList(GetTypeDebugDisplayString());
    }
    // The cast is unchecked and rests on IsList alone, so a class may return true there only if it
    // is or derives from AttributeBytesListValue.
    return static_cast<AttributeBytesListValue&>(*this);
}

const AttributeBytesListValue& AttributeBytesValue::GetListValue() const {
    if (!IsList()) {
        throwNotAList(GetTypeDebugDisplayString());
    }
    return static_cast<const AttributeBytesListValue&>(*this);
}

const char* AttributeBytesValue::GetTypeDebugDisplayString(AttributeBytesValueEnum type) noexcept {
    // A type may come from a raw input byte cast to the enum, such as 0 or 200, so the range is
    // tested before the table is indexed.
    if (type < ABVTE_UNSPECIFIED || type > ABVTE_DATETIME) {
        return "UNKNOWN!";
    }
    return kTypeNames[type - ABVTE_UNSPECIFIED];
}

const char* AttributeBytesValue::GetTypeDebugDisplayString() const {
    return GetTypeDebugDisplayString(GetAttributeBytesValueType());
}

// Contents are not compared here; frameIsEqual uses the derived class's own operator for that.
bool AttributeBytesValue::operator==(const AttributeBytesValue& other) const {
    return GetAttributeBytesValueType() == other.GetAttributeBytesValueType() &&
           m_isSpecified == other.m_isSpecified;
}

bool AttributeBytesValue::operator<(const AttributeBytesValue& other) const {
    return GetAttributeBytesValueType() < other.GetAttributeBytesValueType();
}

const char* AttributeBytesValue::DisplayStringForSpecifiedState() const noexcept {
    return m_isSpecified ? "" : " <unspecified>";
}
