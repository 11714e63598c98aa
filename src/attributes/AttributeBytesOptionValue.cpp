/*
 * Holds an attribute identifier as a value and owns it alone, so copies clone it and never share
 * it. Constructors and setters keep the pointer non-null, and the other methods rely on that by
 * using it unchecked. Comparison, display and storing are passed on to the identifier, with the
 * specified flag added where it matters. Reading a body creates a fresh identifier of the stored
 * type.
 */
#include "attributes/AttributeBytesOptionValue.h"

#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "text/format/InternalKelvoCP.h"

// Index 0 of a list of values stands in until a real identifier is set, so even a default value
// can be compared and stored.
AttributeBytesOptionValue::AttributeBytesOptionValue()
    : m_identifier(std::make_unique<AttributeBytesListOfValuesItemId>(0)) {}

// Takes over the identifier. A null one is replaced by the same item 0 as in the default
// constructor.
AttributeBytesOptionValue::AttributeBytesOptionValue(std::unique_ptr<AttributeBytesId> identifier,
                                                     bool isSpecified)
    : AttributeBytesTypedValue(isSpecified),
      m_identifier(identifier ? std::move(identifier)
                              : std::make_unique<AttributeBytesListOfValuesItemId>(0)) {}

AttributeBytesOptionValue::AttributeBytesOptionValue(const AttributeBytesId& identifier,
                                                     bool isSpecified)
    : AttributeBytesTypedValue(isSpecified), m_identifier(identifier.Clone()) {}

// A clone keeps the identifier's actual class, and later changes to one copy do not reach the
// other.
AttributeBytesOptionValue::AttributeBytesOptionValue(const AttributeBytesOptionValue& other)
    : AttributeBytesTypedValue(other), m_identifier(other.m_identifier->Clone()) {}

AttributeBytesOptionValue&
AttributeBytesOptionValue::operator=(const AttributeBytesOptionValue& other) {
    if (this != &other) {
        // Cloning comes first, so if it raises, both the identifier and the base part are still
        // the old ones.
        m_identifier = other.m_identifier->Clone();
        AttributeBytesTypedValue::operator=(other);
    }
    return *this;
}

AttributeBytesOptionValue::~AttributeBytesOptionValue() = default;

// Shared by both typed getters, and reports the type actually held under the one name GetValue.
void AttributeBytesOptionValue::throwOtherIdentifierType() const {
    kelvoThrow<CPExceptionAttributeValueTypeMismatch>(
        KELVO_THROW_SITE("CPExceptionAttributeValueTypeMismatch",
                         "AttributeBytesOptionValue::GetValue"),
        "The AttributeBytesId value is of a different type (%s) than expected by this method.",
        m_identifier->GetTypeDebugDisplayString());
}

const AttributeBytesValueId& AttributeBytesOptionValue::GetValueIdValue() const {
    // The type check is what makes the static_cast below valid; it must stay in front of it.
    if (m_identifier->GetAttributeBytesIdType() != ABIDE_VALUE) {
        throwOtherIdentifierType();
    }
    return static_cast<const AttributeBytesValueId&>(*m_identifier);
}

const AttributeBytesFeatureId& AttributeBytesOptionValue::GetFeatureIdValue() const {
    if (m_identifier->GetAttributeBytesIdType() != ABIDE_FEATURE) {
        throwOtherIdentifierType();
    }
    return static_cast<const AttributeBytesFeatureId&>(*m_identifier);
}

void AttributeBytesOptionValue::SetValue(std::unique_ptr<AttributeBytesId> identifier) {
    // An empty identifier would leave the value without one: keep the old.
    if (identifier && identifier.get() != m_identifier.get()) {
        // The former identifier is destroyed here, so references obtained earlier from the getters
        // end with it.
        m_identifier = std::move(identifier);
    } else if (identifier) {
        (void)identifier.release(); // the held object itself: keep owning it once
    }
}

void AttributeBytesOptionValue::SetValue(const AttributeBytesId& identifier) {
    // The clone is complete before the old identifier goes, so passing this value's own identifier
    // works.
    m_identifier = identifier.Clone();
}

bool AttributeBytesOptionValue::operator==(const AttributeBytesOptionValue& other) const {
    // The specified flag counts here but not in operator<: two options with the same identifier
    // and different flags are unequal, yet neither sorts before the other.
    return IsSpecified() == other.IsSpecified() && m_identifier->IsEqual(*other.m_identifier);
}

bool AttributeBytesOptionValue::operator<(const AttributeBytesOptionValue& other) const {
    return m_identifier->LessThan(*other.m_identifier);
}

CPString AttributeBytesOptionValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesOptionValue(display);
}

CPString AttributeBytesOptionValue::DisplayStringForAttributeBytesOptionValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return InternalKelvoCP::formatToCPString(
        "%s%s value=%s", GetTypeDebugDisplayString(), DisplayStringForSpecifiedState(),
        m_identifier->DisplayStringForAttributeBytesId(display));
}

ByteBuffer AttributeBytesOptionValue::GetValueState() const {
    return m_identifier->GetTypeAndIdentifierState();
}

// Adds to out directly, with no buffer of its own for the body. The type byte must come first,
// because reading picks the identifier class from it.
void AttributeBytesOptionValue::AppendValueState(ByteBuffer& out) const {
    out.push_back(static_cast<unsigned char>(m_identifier->GetAttributeBytesIdType()));
    m_identifier->AppendIdentifierState(out);
}

void AttributeBytesOptionValue::WalkBufferToSetValue(const unsigned char*& position,
                                                     unsigned int& remaining) {
    // The assignment happens after the call returns, so a read that raises leaves the held
    // identifier in place.
    m_identifier = AttributeBytesId::WalkBufferToGetTypeAndCreateIdentifier(position, remaining);
}
