// AttributeBytesNameSpaces: attribute lists filed under name-space numbers,
// one group per name space, with one stored form that records the version of
// the build that wrote it (the persistent container compresses exactly this
// state; a queue's device settings are group 1). Each group is one attribute
// of an indexed list: a name-space identifier with a specified list value,
// kind 0, whose raw list holds the group's attributes in their own order
// (repeats allowed). Groups are held and written in ascending number.
//
// Name-space state (little-endian):
//   offset 0   4 bytes  signature "ABNS" (read and written as the u32 0x534E4241)
//   offset 4   8 bytes  the writer's DriverVersion, four u16, most significant first
//   offset 12  ...      the indexed-list state of the groups ("ABIL" "ABRL" ...)
// The set keeps no version of its own: a state is written with the build's
// version and a read hands the stored one back, never compared.
//
// Copies share the group attributes; groups are replaced, never changed in
// place. One thread at a time.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesIndexedList.h"
#include "attributes/AttributeBytesNameSpacesId.h"
#include "attributes/AttributeBytesRawList.h"
#include "errors/DumpArgs.h"
#include "values/ByteBuffer.h"
#include "values/DriverVersion.h"

#include <cstdint>

class KELVO_API AttributeBytesNameSpaces {
public:
    static constexpr std::uint32_t kSignature = 0x534E4241; // "ABNS"

    AttributeBytesNameSpaces() = default;
    // No groups, then ImportAttributeBytesNameSpacesState; version (may be
    // null) receives the writer's version.
    AttributeBytesNameSpaces(const ByteBuffer& state, DriverVersion* version);
    AttributeBytesNameSpaces(const AttributeBytesNameSpaces& other) = default;
    AttributeBytesNameSpaces& operator=(const AttributeBytesNameSpaces& other) = default;
    ~AttributeBytesNameSpaces();

    bool IsEmpty() const { return m_groups.IsEmpty(); }
    unsigned int GetNumberOfNameSpaces() const { return m_groups.GetNumberOfAttributeBytes(); }
    bool Exists(const AttributeBytesNameSpacesId& nameSpace) const;

    // out receives a copy of the group's list; CPExceptionFeatureNotFound
    // when there is none (out unchanged).
    void GetNameSpaceAttributes(const AttributeBytesNameSpacesId& nameSpace,
                                AttributeBytesRawList& out) const;
    // The group at position index in ascending order; CPExceptionIndexOutOfBounds
    // "Invalid index (%ld) supplied! There are only %ld items." when index is
    // not below the number of groups (out unchanged).
    void GetNameSpaceByIndex(unsigned int index, AttributeBytesRawList& out) const;
    // The group becomes a copy of list, replacing an existing one.
    void SetNameSpaceAttributes(const AttributeBytesNameSpacesId& nameSpace,
                                AttributeBytesRawList list);
    // Nothing when there is no such group.
    void DeleteNameSpaceAttributes(const AttributeBytesNameSpacesId& nameSpace);

    void GetAttributeBytesNameSpacesState(ByteBuffer& out) const;
    // Returns the writer's version. A short state or a wrong signature raises
    // and leaves the groups unchanged; a damaged group list raises as the
    // indexed list's import does.
    DriverVersion ImportAttributeBytesNameSpacesState(const ByteBuffer& state);

    // Writes nothing.
    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const;

private:
    // The raw list of the attribute's list value; CPExceptionAttributeValueTypeMismatch
    // for any other value.
    void GetAttributeBytesRawList(const AttributeBytes& group, AttributeBytesRawList& out) const;

    AttributeBytesIndexedList m_groups;
};
