// AttributeBytesRawList: attributes kept as their encoded attribute states,
// back to back in one byte buffer in the order they were added, repeated
// identifiers allowed; the form in which attribute lists are stored and
// nested (the list value carries one). Every step of a walk decodes anew.
//
// Raw-list state:
//   offset 0  4 bytes  signature "ABRL" (read and written as the u32 0x4C524241)
//   offset 4  ...      the attribute states, no count, no padding, no terminator
// The state has no length of its own: whoever nests it delimits it. Imported
// attributes are neither decoded nor validated: damage shows when a walk
// reaches it, as the decoders' exceptions, with the iterator left in place.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesList.h"
#include "attributes/AttributeBytesRawListIterator.h"
#include "values/ByteBuffer.h"

#include <cstdint>

class AttributeBytesIndexedList;

class KELVO_API AttributeBytesRawList : public AttributeBytesList {
public:
    static constexpr std::uint32_t kSignature = 0x4C524241; // "ABRL"

    AttributeBytesRawList() = default;
    // An empty list, then ImportAttributeBytesRawListState; its failure ends
    // the construction.
    explicit AttributeBytesRawList(const ByteBuffer& state);
    AttributeBytesRawList(const AttributeBytesRawList& other);
    AttributeBytesRawList& operator=(const AttributeBytesRawList& other);
    ~AttributeBytesRawList() override;

    // Same encoded attributes, byte for byte.
    bool operator==(const AttributeBytesRawList& other) const noexcept;

    bool IsEmpty() const override { return m_encoded.empty(); }
    // Decodes the first attribute to see whether it ends the bytes.
    bool LengthIsExactlyOne() const override;

    std::unique_ptr<AttributeBytesListIterator> GetIterator() const override;
    AttributeBytesRawListIterator GetRawListIterator() const noexcept;
    // Throw CPExceptionAttributeValueTypeMismatch for an iterator of another class.
    bool IsValid(const AttributeBytesListIterator& iterator) const override;
    bool IsValidRawListIterator(const AttributeBytesRawListIterator& iterator) const noexcept;
    AttributeBytes GetNextAttributeBytes(AttributeBytesListIterator& iterator) const override;
    // The decoded attribute, owned by the returned pointer.
    KlvSharedPtr<AttributeBytes>
    GetNextAttributeBytesFromRawListIterator(AttributeBytesRawListIterator& iterator) const;

    // The signature, then a copy of the encoded attributes.
    ByteBuffer GetAttributeBytesRawListState() const;
    // Throws CPExceptionNotEnoughBytesForDesiredDataType for fewer than 4 bytes
    // and CPExceptionMissingOrBadAttributeBytesFormat for another signature;
    // the list keeps its contents on either failure.
    void ImportAttributeBytesRawListState(const ByteBuffer& state);

    // Appends the attribute's state; nothing is shared.
    void AddAttributeBytes(const AttributeBytes& attribute) override;
    void AddAttributeBytes(const KlvSharedPtr<AttributeBytes>& attribute) override;
    void DeleteAllAttributeBytes() noexcept override;
    // Empties this list, then encodes the indexed list's attributes in its
    // (ascending identifier) order.
    void ImportFromIndexedList(const AttributeBytesIndexedList& list);

    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const override;

protected:
    KlvSharedPtr<AttributeBytes>
    GetNextAttributeBytesSharedPtr(AttributeBytesListIterator& iterator) const override;

private:
    AttributeBytesRawListIterator&
    GetRawListIteratorFromGenericIterator(AttributeBytesListIterator& iterator) const;
    const AttributeBytesRawListIterator&
    GetRawListIteratorFromGenericIterator(const AttributeBytesListIterator& iterator) const;
    // Decodes the attribute at offset; returns it and stores in offset where
    // the next one begins, only once the whole attribute has decoded.
    KlvSharedPtr<AttributeBytes> decodeAt(std::uint32_t& offset) const;
    void syncLength() noexcept;

    ByteBuffer m_encoded;
    // Always the byte count of m_encoded; the bound of every walk.
    std::uint32_t m_length = 0;
};
