/*
 * Holds a nested raw list together with a one-byte kind, and copies, compares, displays and
 * serializes them. The body is the kind followed by the list's state behind its length, and
 * WalkBufferToSetValue reads the parts in that same order.
 */
#include "attributes/AttributeBytesListValue.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "text/format/InternalKelvoCP.h"

AttributeBytesListValue::~AttributeBytesListValue() = default;

void AttributeBytesListValue::GetValue(AttributeBytesRawList& out) const {
    if (&out != &m_list) {
        out = m_list;
    }
}

void AttributeBytesListValue::SetValue(const AttributeBytesRawList& list) {
    if (&list != &m_list) {
        m_list = list;
    }
}

bool AttributeBytesListValue::operator==(const AttributeBytesListValue& other) const noexcept {
    return IsSpecified() == other.IsSpecified() && m_kindOfList == other.m_kindOfList &&
           m_list == other.m_list;
}

// No list value sorts before another, so this operator cannot be used to tell different lists
// apart.
bool AttributeBytesListValue::operator<(const AttributeBytesListValue& /*other*/) const noexcept {
    return false;
}

CPString AttributeBytesListValue::DisplayStringForAttributeBytesValue(
    const IAttributeBytesDebugDisplayHelper& display) const {
    return DisplayStringForAttributeBytesListValue(display);
}

CPString AttributeBytesListValue::DisplayStringForAttributeBytesListValue(
    const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    const int kind = m_kindOfList;
    return InternalKelvoCP::formatToCPString(
        "%s%s list value (of type %d / 0x%lx)", GetTypeDebugDisplayString(),
        DisplayStringForSpecifiedState(), kind, static_cast<win::LONG>(kind));
}

ByteBuffer AttributeBytesListValue::GetValueState() const {
    ByteBuffer body = ByteBuffer::createFromByteValue(m_kindOfList);
    body.append(ByteBuffer::createCountedBytesFormat(m_list.GetAttributeBytesRawListState()));
    return body;
}

void AttributeBytesListValue::WalkBufferToSetValue(const unsigned char*& position,
                                                   unsigned int& remaining) {
    m_kindOfList = ByteBuffer::WalkBufferToGetByte(position, remaining);
    const auto announced =
        static_cast<unsigned int>(ByteBuffer::WalkBufferToGetLong(position, remaining));
    // Checked before any byte of the state is touched. A negative length fails too, since -1
    // becomes 4294967295 as unsigned.
    if (announced > remaining) {
        kelvoThrow<CPExceptionNotEnoughBytesForDesiredDataType>(
            KELVO_THROW_SITE("CPExceptionNotEnoughBytesForDesiredDataType",
                             "AttributeBytesListValue::WalkBufferToSetValue"),
            "Cannot convert to the desired data type because the size of the source buffer is "
            "too small (%ld bytes)! It needs to be at least %ld bytes.",
            remaining, announced);
    }
    // The state is copied out and the caller's position moved past it before the import, so the
    // import sees exactly the announced bytes and cannot read into what follows.
    const ByteBuffer state(position, announced);
    position += announced;
    remaining -= announced;
    m_list.ImportAttributeBytesRawListState(state);
}
