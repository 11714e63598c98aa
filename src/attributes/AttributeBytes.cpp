/*
 * Pairs an identifier with a value and turns the pair into bytes and back. Encoding runs through
 * AppendAttributeBytesState, which the two GetAttributeBytesState forms build on; decoding runs
 * the identifier factory and then the value factory over one shared cursor, since the value's
 * start is known only once the identifier has been read. Copies are deep, so two attributes never
 * share a part. Comparison, encoding and display dereference both pointers without a check, which
 * is why the setters ignore an empty part.
 */
#include "attributes/AttributeBytes.h"

#include "attributes/AttributeBytesBlockCache.h"
#include "text/format/InternalKelvoCP.h"

#include <cstddef>
#include <utility>

// Both members start out null and are filled by the import; if the value fails to decode, the
// identifier already made is freed with the members.
AttributeBytes::AttributeBytes(const ByteBuffer& state) {
    ImportAttributeBytesState(state);
}

AttributeBytes::AttributeBytes(std::unique_ptr<AttributeBytesId> identifier,
                               std::unique_ptr<AttributeBytesValue> value) noexcept
    : m_identifier(std::move(identifier)), m_value(std::move(value)) {}

AttributeBytes::AttributeBytes(std::unique_ptr<AttributeBytesId> identifier,
                               const AttributeBytesValue& value)
    : m_identifier(std::move(identifier)), m_value(value.Clone()) {}

AttributeBytes::AttributeBytes(const AttributeBytesId& identifier, const AttributeBytesValue& value)
    : m_identifier(identifier.Clone()), m_value(value.Clone()) {}

AttributeBytes::AttributeBytes(const AttributeBytes& other)
    : m_identifier(other.m_identifier->Clone()), m_value(other.m_value->Clone()) {}

AttributeBytes& AttributeBytes::operator=(const AttributeBytes& other) {
    // Skips two needless clones; self-assignment would work without it, since the setters clone
    // before they let go of the old part.
    if (&other != this) {
        SetAttributeBytesId(*other.m_identifier);
        SetAttributeBytesValue(*other.m_value);
    }
    return *this;
}

AttributeBytes::~AttributeBytes() = default;

void* AttributeBytes::operator new(std::size_t size) {
    return AttributeBytesBlockCache::allocate(size);
}

// The size picks the free list, so it must be the one given to operator new. With two 8-byte
// pointers it is 16, and (16 - 1) / 16 = 0 selects the list of 16-byte blocks.
void AttributeBytes::operator delete(void* block, std::size_t size) noexcept {
    AttributeBytesBlockCache::release(block, size);
}

void AttributeBytes::SetAttributeBytesId(std::unique_ptr<AttributeBytesId> identifier) noexcept {
    if (identifier.get() == m_identifier.get()) {
        (void)identifier.release(); // the held object itself: keep owning it once
    } else if (identifier) {
        m_identifier = std::move(identifier);
    }
}

void AttributeBytes::SetAttributeBytesId(const AttributeBytesId& identifier) {
    m_identifier = identifier.Clone();
}

void AttributeBytes::SetAttributeBytesValue(std::unique_ptr<AttributeBytesValue> value) noexcept {
    // Without the release, the parameter's destructor would delete the object m_value still points
    // to.
    if (value.get() == m_value.get()) {
        (void)value.release();
    } else if (value) {
        m_value = std::move(value);
    }
}

void AttributeBytes::SetAttributeBytesValue(const AttributeBytesValue& value) {
    m_value = value.Clone();
}

bool AttributeBytes::operator==(const AttributeBytes& other) const {
    return m_identifier->IsEqual(*other.m_identifier) && m_value->IsEqual(*other.m_value);
}

// A container sorted by this operator treats two attributes with the same identifier as
// duplicates, whatever their values.
bool AttributeBytes::operator<(const AttributeBytes& other) const {
    return m_identifier->LessThan(*other.m_identifier);
}

ByteBuffer AttributeBytes::GetAttributeBytesState() const {
    ByteBuffer state;
    AppendAttributeBytesState(state);
    return state;
}

void AttributeBytes::GetAttributeBytesState(ByteBuffer& out) const {
    // The state is complete before out is assigned, so a failed encoding leaves the old contents
    // in place.
    out = GetAttributeBytesState();
}

void AttributeBytes::AppendAttributeBytesState(ByteBuffer& out) const {
    // The parts are written straight into out; a part that cannot be written
    // (a name too long for its count) cuts out back to its old length, so
    // out is left as it was. No reserve: out grows geometrically, so a list
    // is built in linear time.
    const std::size_t start = out.size();
    try {
        out.push_back(static_cast<unsigned char>(m_identifier->GetAttributeBytesIdType()));
        m_identifier->AppendIdentifierState(out);
        out.push_back(static_cast<unsigned char>(m_value->GetAttributeBytesValueType()));
        // The flag is stored inverted: a specified TRUE boolean ends the state with its type byte,
        // 0, then 1, and an unspecified one with its type byte, 1, then 1.
        out.push_back(m_value->IsSpecified() ? 0 : 1);
        m_value->AppendValueState(out);
    } catch (...) {
        out.resize(start);
        throw;
    }
}

KlvSharedPtr<AttributeBytes>
AttributeBytes::WalkBufferToCreateAttributeBytes(const unsigned char*& position,
                                                 unsigned int& remaining) {
    // Held in a unique pointer so that the identifier is freed if decoding the value throws.
    std::unique_ptr<AttributeBytesId> identifier =
        AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(position, remaining);
    std::unique_ptr<AttributeBytesValue> value =
        AttributeBytesValue::WalkBufferToGetTypeAndCreateValue(position, remaining);
    return KlvSharedPtr<AttributeBytes>(
        new AttributeBytes(std::move(identifier), std::move(value)));
}

void AttributeBytes::ImportAttributeBytesState(const ByteBuffer& state) {
    // The cursor is local, so the caller does not learn how many bytes were used.
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    m_identifier = AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(position, remaining);
    m_value = AttributeBytesValue::WalkBufferToGetTypeAndCreateValue(position, remaining);
}

CPString AttributeBytes::DisplayStringForAttributeBytes(
    const IAttributeBytesDebugDisplayHelper& display) const {
    const CPString value = m_value->DisplayStringForAttributeBytesValue(display);
    const CPString identifier = m_identifier->DisplayStringForAttributeBytesId(display);
    return InternalKelvoCP::formatToCPString("ID=%s value=%s", identifier, value);
}

void AttributeBytes::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}
