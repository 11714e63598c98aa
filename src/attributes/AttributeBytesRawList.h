// AttributeBytesRawList: attributes kept as their encoded attribute states,
// back to back in one byte buffer in the order they were added; the form in
// which attribute lists are stored and nested (the list value carries one).
//
// Raw-list state:
//   offset 0  4 bytes  signature "ABRL" (read and written as the u32 0x4C524241)
//   offset 4  ...      the attribute states, no count, no padding, no terminator
// The state has no length of its own: whoever nests it delimits it. Imported
// attributes are neither decoded nor validated: damage shows when a walk
// reaches it.
//
// This class holds the stored form, its import and its comparison; walking,
// adding and the abstract list interface come with the attribute class.
#pragma once

#include "CorvaneExport.h"
#include "values/ByteBuffer.h"

#include <cstdint>

class KELVO_API AttributeBytesRawList {
public:
    static constexpr std::uint32_t kSignature = 0x4C524241; // "ABRL"

    AttributeBytesRawList() = default;
    // An empty list, then ImportAttributeBytesRawListState; its failure ends
    // the construction.
    explicit AttributeBytesRawList(const ByteBuffer& state);
    AttributeBytesRawList(const AttributeBytesRawList& other) = default;
    AttributeBytesRawList& operator=(const AttributeBytesRawList& other) = default;
    virtual ~AttributeBytesRawList();

    // Same encoded attributes, byte for byte.
    bool operator==(const AttributeBytesRawList& other) const noexcept;

    bool IsEmpty() const noexcept { return m_encoded.empty(); }
    void DeleteAllAttributeBytes() noexcept;

    // The signature, then a copy of the encoded attributes.
    ByteBuffer GetAttributeBytesRawListState() const;
    // Throws CPExceptionNotEnoughBytesForDesiredDataType for fewer than 4 bytes
    // and CPExceptionMissingOrBadAttributeBytesFormat for another signature;
    // the list keeps its contents on either failure.
    void ImportAttributeBytesRawListState(const ByteBuffer& state);

private:
    ByteBuffer m_encoded;
    // Always the byte count of m_encoded; the bound of every walk.
    std::uint32_t m_length = 0;
};
