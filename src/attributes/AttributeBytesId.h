// AttributeBytesId: the abstract key of one stored setting, a feature, value
// or capability by number or by name, a list item, or a name space. The eight
// identifier classes share one total order (type number first, then the body),
// one byte form and one factory.
//
// Identifier state (little-endian, unpadded, no length prefix):
//   offset 0  u8   type (AttributeBytesIdEnum, 2 to 9)
//   offset 1  ...  body, fixed by the type:
//     2 feature i32 | 3 feature name, counted string | 4 value i32
//     5 value name, counted string | 6 list item index i32
//     7 capability type i16, feature i32 | 8 capability type i16, feature name
//     9 name space i32
// A counted string is a u16 count of UTF-16 units and the units; a name of
// more than 65535 units has no such form and is refused when written.
#pragma once

#include "CorvaneExport.h"
#include "attributes/IAttributeBytesDebugDisplayHelper.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

enum AttributeBytesIdEnum : std::int32_t {
    ABIDE_UNSPECIFIED = 1,
    ABIDE_FEATURE = 2,
    ABIDE_NEWFEATURE = 3,
    ABIDE_VALUE = 4,
    ABIDE_NEWVALUE = 5,
    ABIDE_LISTOFVALUESITEM = 6,
    ABIDE_CAPABILITY = 7,
    ABIDE_NEWCAPABILITY = 8,
    ABIDE_NAMESPACE = 9,
};

class KELVO_API AttributeBytesId {
public:
    virtual ~AttributeBytesId();

    // Made several times per setting: the memory comes from the calling
    // thread's block cache (AttributeBytesBlockCache), so new and delete,
    // unique pointers and clones work as ever, without a heap call each.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    virtual AttributeBytesIdEnum GetAttributeBytesIdType() const = 0;
    // A new identifier of the same class with equal fields.
    virtual std::unique_ptr<AttributeBytesId> Clone() const = 0;
    // Same type and equal body.
    virtual bool IsEqual(const AttributeBytesId& other) const = 0;
    // The smaller type number first; within a type, the body's order.
    virtual bool LessThan(const AttributeBytesId& other) const = 0;
    virtual CPString
    DisplayStringForAttributeBytesId(const IAttributeBytesDebugDisplayHelper& display) const = 0;
    // Writes nothing.
    virtual void AttributeBytesDump(DumpArgs arguments,
                                    const IAttributeBytesDebugDisplayHelper& display) const = 0;

    // The identifier state: type byte, then body.
    ByteBuffer GetTypeAndIdentifierState() const;
    // Replaces out's contents with the identifier state; out is untouched when
    // the state cannot be made.
    void GetTypeAndIdentifierState(ByteBuffer& out) const;
    // Copies the state to the start of destination and returns its length;
    // throws CPExceptionNotEnoughBytesForDesiredDataType, writing nothing,
    // when size is smaller than the state.
    unsigned int GetTypeAndIdentifierState(unsigned char* destination, unsigned int size) const;

    // Reads one whole identifier state and returns the new identifier. Throws
    // CPExceptionUnhandledSyntax for a type the factory refuses (the type byte
    // consumed) and CPExceptionNotEnoughBytesForDesiredDataType when the input
    // ends early (the fields read before the failing one consumed).
    static std::unique_ptr<AttributeBytesId>
    WalkBufferToGetTypeAndCreateIdentifier(const unsigned char*& position, unsigned int& remaining);

    // "ABIDE_FEATURE", ... for 1 to 9, "UNKNOWN!" otherwise.
    static const char* GetTypeDebugDisplayString(AttributeBytesIdEnum type) noexcept;
    const char* GetTypeDebugDisplayString() const;

protected:
    // An attribute writes the bodies straight into a list's buffer, and an
    // option value its identifier's state into the same buffer.
    friend class AttributeBytes;
    friend class AttributeBytesOptionValue;

    AttributeBytesId() = default;
    AttributeBytesId(const AttributeBytesId&) = default;
    // Copies nothing: the base has no fields.
    AttributeBytesId& operator=(const AttributeBytesId&) { return *this; }

    // The types alone.
    bool operator==(const AttributeBytesId& other) const;
    bool operator<(const AttributeBytesId& other) const;

    // The body alone.
    virtual ByteBuffer GetIdentifierState() const = 0;
    // Reads one body into this identifier, moving position and remaining past
    // what it read.
    virtual void WalkBufferToSetIdentifier(const unsigned char*& position,
                                           unsigned int& remaining) = 0;
    // Appends the body alone to out; by default the bytes of
    // GetIdentifierState, nothing appended when it throws.
    virtual void AppendIdentifierState(ByteBuffer& out) const;
};
