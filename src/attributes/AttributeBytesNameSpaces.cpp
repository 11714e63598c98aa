/*
 * Keeps attribute lists in one indexed list, a group per name-space number, and turns the whole
 * set into a byte state and back. Setting wraps a raw list in a list value and files it under its
 * identifier; both getters find the group's attribute and unwrap it through the same private
 * helper. Export puts a signature and the build's version before the state of the groups, and
 * import walks those parts in the same order. Errors from a missing group or a damaged state pass
 * to the caller.
 */
#include "attributes/AttributeBytesNameSpaces.h"

#include "attributes/AttributeBytesListValue.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

AttributeBytesNameSpaces::AttributeBytesNameSpaces(const ByteBuffer& state,
                                                   DriverVersion* version) {
    // Import runs before version is written, so a state that raises leaves the caller's variable
    // as it was.
    const DriverVersion read = ImportAttributeBytesNameSpacesState(state);
    if (version != nullptr) {
        *version = read;
    }
}

AttributeBytesNameSpaces::~AttributeBytesNameSpaces() = default;

bool AttributeBytesNameSpaces::Exists(const AttributeBytesNameSpacesId& nameSpace) const {
    return m_groups.GetAttributeBytesPtr(nameSpace) != nullptr;
}

void AttributeBytesNameSpaces::GetNameSpaceAttributes(const AttributeBytesNameSpacesId& nameSpace,
                                                      AttributeBytesRawList& out) const {
    // The lookup raises for a missing group before out is touched. Exists asks through the pointer
    // lookup instead, which gives null.
    GetAttributeBytesRawList(m_groups.GetAttributeBytesRef(nameSpace), out);
}

void AttributeBytesNameSpaces::GetNameSpaceByIndex(unsigned int index,
                                                   AttributeBytesRawList& out) const {
    const unsigned int count = GetNumberOfNameSpaces();
    // An empty set refuses every index, since count is then 0.
    if (index >= count) {
        kelvoThrow<CPExceptionIndexOutOfBounds>(
            KELVO_THROW_SITE("CPExceptionIndexOutOfBounds",
                             "AttributeBytesNameSpaces::GetNameSpaceByIndex"),
            "Invalid index (%ld) supplied! There are only %ld items.",
            static_cast<win::LONG>(index), static_cast<win::LONG>(count));
    }
    // The list is reached by stepping, so the cost grows with index. With groups 1, 5 and 9, index
    // 2 takes two steps and yields group 9. The check above keeps the iterator from going past the
    // last group.
    AttributeBytesIndexedListIterator it = m_groups.GetIndexedListIterator();
    for (unsigned int step = 0; step < index; ++step) {
        m_groups.IncrementIndexedListIterator(it);
    }
    GetAttributeBytesRawList(m_groups.GetAttributeBytesRefFromIndexedListIterator(it), out);
}

void AttributeBytesNameSpaces::SetNameSpaceAttributes(const AttributeBytesNameSpacesId& nameSpace,
                                                      AttributeBytesRawList list) {
    // The kind is 0 for each group stored here, and reading a group back ignores it.
    m_groups.SetAttributeBytes(nameSpace, AttributeBytesListValue(0, list));
}

void AttributeBytesNameSpaces::DeleteNameSpaceAttributes(
    const AttributeBytesNameSpacesId& nameSpace) {
    (void)m_groups.DeleteAttributesBytes(nameSpace);
}

void AttributeBytesNameSpaces::GetAttributeBytesNameSpacesState(ByteBuffer& out) const {
    ByteBuffer groups;
    m_groups.GetAttributeBytesIndexedListState(groups);
    ByteBuffer state = ByteBuffer::createFromLongValue(static_cast<win::LONG>(kSignature));
    // 4 signature bytes are already in state and 8 are for the version, so a group state of 100
    // bytes reserves 112 and the appends need not grow the buffer.
    state.reserve(state.size() + 8 + groups.size());
    state.append(gkoCurrentBuildDriverVersion.GetVersionAsByteBuffer());
    state.append(groups);
    // Assigned last, so out keeps its old content if building any part raises.
    out = std::move(state);
}

DriverVersion
AttributeBytesNameSpaces::ImportAttributeBytesNameSpacesState(const ByteBuffer& state) {
    const unsigned char* position = state.data();
    unsigned int remaining = state.getDword();
    const auto signature =
        static_cast<std::uint32_t>(ByteBuffer::WalkBufferToGetLong(position, remaining));
    // Checked before m_groups is touched, which is what keeps the present groups when the state is
    // of another kind.
    if (signature != kSignature) {
        kelvoThrow<CPExceptionMissingOrBadAttributeBytesFormat>(
            KELVO_THROW_SITE("CPExceptionMissingOrBadAttributeBytesFormat",
                             "AttributeBytesNameSpaces::ImportAttributeBytesNameSpacesState"),
            "Import request ignored. This expected signature is missing or doesn't match.");
    }
    const DriverVersion version = DriverVersion::WalkBufferToGetDriverVersion(position, remaining);
    // The walks have moved position past the first 12 bytes, so the rest of the state belongs to
    // the groups: 100 bytes of a 112-byte state.
    m_groups.ImportAttributeBytesIndexedListState(ByteBuffer(position, remaining));
    return version;
}

void AttributeBytesNameSpaces::AttributeBytesDump(
    DumpArgs /*arguments*/, const IAttributeBytesDebugDisplayHelper& /*display*/) const {}

void AttributeBytesNameSpaces::GetAttributeBytesRawList(const AttributeBytes& group,
                                                        AttributeBytesRawList& out) const {
    group.GetAttributeBytesValue().GetListValue().GetValue(out);
}
