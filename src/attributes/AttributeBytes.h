// AttributeBytes: one encoded setting, an identifier paired with a value; it
// owns both. Lists store attributes as their states back to back and hand
// them out through KlvSharedPtr<AttributeBytes>.
//
// Attribute state (little-endian, unpadded, no length prefix or signature):
//   offset 0      u8   identifier type (AttributeBytesIdEnum)
//   offset 1      ...  identifier body
//   offset i      u8   value type (AttributeBytesValueEnum)
//   offset i + 1  u8   not specified: written 0 or 1, read as specified only when 0
//   offset i + 2  ...  value body, present whether specified or not
// (i is 1 plus the identifier body's length.) The length follows only from
// decoding, so a reader decodes one attribute to find the next.
//
// Ordering looks at the identifiers alone; equality at both parts.
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytesId.h"
#include "attributes/AttributeBytesValue.h"
#include "attributes/IAttributeBytesDebugDisplayHelper.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"
#include "text/memory/KlvSharedPtr.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <memory>

class KELVO_API AttributeBytes {
public:
    // Decodes state with ImportAttributeBytesState; its failure ends the
    // construction.
    explicit AttributeBytes(const ByteBuffer& state);
    // Takes ownership of both; both must be present.
    AttributeBytes(std::unique_ptr<AttributeBytesId> identifier,
                   std::unique_ptr<AttributeBytesValue> value) noexcept;
    AttributeBytes(std::unique_ptr<AttributeBytesId> identifier, const AttributeBytesValue& value);
    AttributeBytes(const AttributeBytesId& identifier, const AttributeBytesValue& value);
    AttributeBytes(const AttributeBytes& other);
    AttributeBytes& operator=(const AttributeBytes& other);
    // Deletes the value, then the identifier (the members' reverse order).
    ~AttributeBytes();

    // Made several times per setting: the memory comes from the calling
    // thread's block cache (AttributeBytesBlockCache), so new and delete,
    // unique pointers and clones work as ever, without a heap call each.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    AttributeBytesId& GetAttributeBytesId() noexcept { return *m_identifier; }
    const AttributeBytesId& GetAttributeBytesId() const noexcept { return *m_identifier; }
    AttributeBytesValue& GetAttributeBytesValue() noexcept { return *m_value; }
    const AttributeBytesValue& GetAttributeBytesValue() const noexcept { return *m_value; }

    // An empty owned part is ignored; handing back the held object keeps it.
    void SetAttributeBytesId(std::unique_ptr<AttributeBytesId> identifier) noexcept;
    // Clones first, so passing the held identifier itself is safe.
    void SetAttributeBytesId(const AttributeBytesId& identifier);
    void SetAttributeBytesValue(std::unique_ptr<AttributeBytesValue> value) noexcept;
    void SetAttributeBytesValue(const AttributeBytesValue& value);

    // Equal identifiers, then equal values.
    bool operator==(const AttributeBytes& other) const;
    // The identifiers alone: equal identifiers with different values are
    // neither less nor equal.
    bool operator<(const AttributeBytes& other) const;

    ByteBuffer GetAttributeBytesState() const;
    void GetAttributeBytesState(ByteBuffer& out) const;
    // Appends the state to the end of out: how lists grow without a
    // temporary buffer per attribute.
    void AppendAttributeBytesState(ByteBuffer& out) const;

    // Decodes one attribute state; position and remaining move past exactly
    // what was read, on success and on failure. Throws the readers' and
    // factories' exceptions; on failure nothing is made.
    static KlvSharedPtr<AttributeBytes>
    WalkBufferToCreateAttributeBytes(const unsigned char*& position, unsigned int& remaining);

    // Replaces both parts with those decoded from the start of state; bytes
    // after the attribute are ignored. A failure in the identifier leaves the
    // attribute as it was; a failure in the value leaves the new identifier
    // with the old value.
    void ImportAttributeBytesState(const ByteBuffer& state);

    // "ID=%s value=%s".
    CPString DisplayStringForAttributeBytes(const IAttributeBytesDebugDisplayHelper& display) const;
    // Writes nothing.
    void AttributeBytesDump(DumpArgs arguments,
                            const IAttributeBytesDebugDisplayHelper& display) const;

private:
    // Declared in this order so the value goes first when the attribute ends.
    std::unique_ptr<AttributeBytesId> m_identifier;
    std::unique_ptr<AttributeBytesValue> m_value;
};
