// PersistentAttributes: the stored, versioned form of a set of name-space
// groups, how a queue's device settings become one printer-data value: a
// 16-byte header, then a zlib compressed-buffer state of the groups'
// name-space state. It builds such bytes from groups, checks and reads them
// back, and hands out the groups, decoding the compressed part when a state
// is read or when the groups are first needed, and keeping the result.
//
// Persistent-attributes state (n = length of the zlib stream):
//   offset 0       u32 LE  header size, always 16
//   offset 4       u32 LE  tag 0x20070001
//   offset 8       4 x u16 LE  the writer's DriverVersion, most significant part first
//   offset 16      n       the name-space state as one zlib stream, level -1 (78 9C ...)
//   offset 16 + n  13      compressed-buffer footer: format 1, level -1 and
//                          original size big-endian, "COM5"
// A reader accepts any compressed-buffer state CompressedBuffer loads (older
// footers, Cabinet data converted); the header must be the current one. The
// stored version is handed back, never compared.
//
// A decode that fails leaves the object as it was: nothing partial is kept,
// so a damaged settings value raises on every read rather than serving what
// came before the damage. The constant readers fill the decoding cache: one
// object is used by one thread at a time, even for reading.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesNameSpaces.h"
#include "attributes/AttributeBytesNameSpacesId.h"
#include "attributes/AttributeBytesRawList.h"
#include "errors/DumpArgs.h"
#include "values/ByteBuffer.h"
#include "values/DriverVersion.h"

#include <cstdint>
#include <memory>

class KELVO_API PersistentAttributes {
public:
    // The header's fields in stored order.
    struct PersistentAttributesHeaderType {
        std::uint32_t size;
        std::uint32_t tag;
        std::uint16_t version[4];
    };
    static constexpr std::uint32_t kHeaderSize = 16;
    static constexpr std::uint32_t kHeaderTag = 0x20070001;

    // An empty group set under the current header.
    PersistentAttributes();
    // ImportPersistentAttributesState (state, ..., deferDecoding, raise on
    // failure); version (may be null) receives the header's version.
    PersistentAttributes(const ByteBuffer& state, bool deferDecoding, DriverVersion* version);
    explicit PersistentAttributes(const AttributeBytesNameSpaces& groups);
    PersistentAttributes(const PersistentAttributes& other);
    PersistentAttributes& operator=(const PersistentAttributes& other);
    ~PersistentAttributes();

    ByteBuffer GetPersistentAttributesState() const { return m_state; }
    unsigned int GetPersistentAttributesStateSize() const noexcept { return m_state.getDword(); }

    // A copy of the groups (attributes shared), decoded first when needed.
    AttributeBytesNameSpaces GetAttributeBytesNameSpaces() const;
    // out receives a copy of the group's list, or an empty list when there
    // is no such group.
    void GetAttributeBytesListForNameSpace(const AttributeBytesNameSpacesId& nameSpace,
                                           AttributeBytesRawList& out) const;

    // Reads and adopts a state. A short state or a header that is not the
    // current one raises CPExceptionMissingOrBadPersistentAttributesFormat
    // (version untouched); version is then written. With deferDecoding the
    // compressed part is not looked at until the groups are needed; without,
    // it is expanded and decoded now. The header, footer and compression
    // failures answer false when raiseOnFailure is false; failures decoding
    // the groups always raise. A failed call changes nothing.
    bool ImportPersistentAttributesState(const ByteBuffer& state, DriverVersion& version,
                                         bool deferDecoding, bool raiseOnFailure);
    // Keeps a copy of groups and builds the state from a current header.
    void SetAttributeBytesNameSpaces(const AttributeBytesNameSpaces& groups);

    // Expands and decodes a copy of the state (raising what that raises) and
    // writes nothing.
    void DumpStateData(DumpArgs arguments, const IAttributeBytesDebugDisplayHelper& display) const;
    // Writes nothing.
    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const;

    static const AttributeBytesNameSpacesId& GetDataModelDocPropNameSpaceId() noexcept;
    static const AttributeBytesNameSpacesId& GetDataModelDevicePropNameSpaceId() noexcept;
    static const AttributeBytesNameSpacesId& GetMsDeviceCapabilitiesNameSpaceId() noexcept;
    static const AttributeBytesNameSpacesId& GetSavedSettingsNameSpaceId() noexcept;
    static const AttributeBytesNameSpacesId& GetSavedSettingsDataNameSpaceId() noexcept;
    static const AttributeBytesNameSpacesId& GetScanSettingsNameSpaceId() noexcept;

    static const AttributeBytesNameSpacesId skoDataModelDocPropNameSpace;     // 1
    static const AttributeBytesNameSpacesId skoDataModelDevicePropNameSpace;  // 2
    static const AttributeBytesNameSpacesId skoMsDeviceCapabilitiesNameSpace; // 3
    static const AttributeBytesNameSpacesId skoSavedSettingsNameSpace;        // 4
    static const AttributeBytesNameSpacesId skoSavedSettingsDataNameSpace;    // 5
    static const AttributeBytesNameSpacesId skoScanSettingsNameSpace;         // 6

private:
    // header receives the first 16 bytes unchecked, compressed the rest;
    // fewer than 16 bytes raise.
    static void GetMajorComponentsFromStateDataBuffer(const ByteBuffer& state,
                                                      PersistentAttributesHeaderType& header,
                                                      ByteBuffer& compressed);
    // Expands a compressed-buffer state; an expansion of another size than
    // the footer's raises.
    static void GetComponentsFromCompressedDataBuffer(const ByteBuffer& compressed,
                                                      ByteBuffer& data);
    static void GetComponentsFromStateDataBuffer(const ByteBuffer& state,
                                                 PersistentAttributesHeaderType& header,
                                                 ByteBuffer& data);
    static void CreateStateDataFromComponents(const PersistentAttributesHeaderType& header,
                                              const ByteBuffer& data, ByteBuffer& state);
    static bool IsCurrentVersionHeader(const PersistentAttributesHeaderType& header) noexcept;
    static void InitializeHeaderStructure(PersistentAttributesHeaderType& header) noexcept;

    void DoDefaultConstruction();
    // The groups of the held state, decoded; the object is not touched.
    std::unique_ptr<AttributeBytesNameSpaces> decodeGroups() const;
    const AttributeBytesNameSpaces& decodedGroups() const;

    ByteBuffer m_state;
    // Null until the groups are first needed; a cache the constant readers fill.
    mutable std::unique_ptr<AttributeBytesNameSpaces> m_decoded;
};
