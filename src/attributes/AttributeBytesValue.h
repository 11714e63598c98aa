// AttributeBytesValue: the abstract value of one stored setting, a value type
// (AttributeBytesValueEnum), a specified flag and a type-specific body.
//
// Value state (little-endian, unpadded, no length of its own):
//   offset 0  u8  value type (2 to 12)
//   offset 1  u8  not specified: written 1 or 0; any non-zero byte reads "not specified"
//   offset 2  ... the body of the type, present whether specified or not
//
// Values of different types order by type number; equal values need equal
// types, equal flags and equal contents; the flag never takes part in the
// order.
#pragma once

#include "CorvaneExport.h"
#include "attributes/IAttributeBytesDebugDisplayHelper.h"
#include "errors/DumpArgs.h"
#include "text/CPString.h"
#include "values/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

enum AttributeBytesValueEnum : std::int32_t {
    ABVTE_UNSPECIFIED = 1,
    ABVTE_OPTION = 2,
    ABVTE_INTEGER = 3,
    ABVTE_STRING = 4,
    ABVTE_BOOLEAN = 5,
    ABVTE_RANGE = 6,
    ABVTE_RANGEOFDIMENSION = 7,
    ABVTE_DIMENSION = 8,
    ABVTE_RESOLUTION = 9,
    ABVTE_DATABLOB = 10,
    ABVTE_LIST = 11,
    ABVTE_DATETIME = 12,
};

class AttributeBytesListValue;

class KELVO_API AttributeBytesValue {
public:
    virtual ~AttributeBytesValue();

    // Made several times per setting: the memory comes from the calling
    // thread's block cache (AttributeBytesBlockCache), so new and delete,
    // unique pointers and clones work as ever, without a heap call each.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    virtual AttributeBytesValueEnum GetAttributeBytesValueType() const = 0;
    virtual bool IsList() const { return false; }
    // A deep copy, owned by the caller.
    virtual std::unique_ptr<AttributeBytesValue> Clone() const = 0;
    virtual bool IsEqual(const AttributeBytesValue& other) const = 0;
    virtual bool LessThan(const AttributeBytesValue& other) const = 0;
    virtual CPString
    DisplayStringForAttributeBytesValue(const IAttributeBytesDebugDisplayHelper& display) const = 0;
    // Writes nothing.
    virtual void AttributeBytesDump(DumpArgs arguments,
                                    const IAttributeBytesDebugDisplayHelper& display) const = 0;

    bool IsSpecified() const noexcept { return m_isSpecified; }
    void SetIsSpecified(bool isSpecified) noexcept { m_isSpecified = isSpecified; }

    // The value state: type byte, not-specified byte, body.
    ByteBuffer GetTypeAndValueState() const;
    // Replaces out's contents with the value state; out is untouched when the
    // state cannot be made.
    void GetTypeAndValueState(ByteBuffer& out) const;
    // Copies the state to the start of destination and returns its length;
    // throws CPExceptionNotEnoughBytesForDesiredDataType, writing nothing,
    // when size is smaller than the state.
    unsigned int GetTypeAndValueState(unsigned char* destination, unsigned int size) const;

    // Reads one whole value state. Throws CPExceptionUnhandledSyntax for a type
    // the factory refuses and CPExceptionNotEnoughBytesForDesiredDataType when
    // the input ends early; position and remaining move past what was read.
    static std::unique_ptr<AttributeBytesValue>
    WalkBufferToGetTypeAndCreateValue(const unsigned char*& position, unsigned int& remaining);

    // This object when it is a list value; CPExceptionAttributeValueTypeMismatch
    // otherwise.
    AttributeBytesListValue& GetListValue();
    const AttributeBytesListValue& GetListValue() const;

    // "ABVTE_INTEGER", ... for 1 to 12, "UNKNOWN!" otherwise.
    static const char* GetTypeDebugDisplayString(AttributeBytesValueEnum type) noexcept;
    const char* GetTypeDebugDisplayString() const;

protected:
    // An attribute writes the bodies straight into a list's buffer.
    friend class AttributeBytes;

    explicit AttributeBytesValue(bool isSpecified = true) noexcept : m_isSpecified(isSpecified) {}
    AttributeBytesValue(const AttributeBytesValue&) = default;
    AttributeBytesValue& operator=(const AttributeBytesValue&) = default;

    // Types and flags.
    bool operator==(const AttributeBytesValue& other) const;
    // Type numbers.
    bool operator<(const AttributeBytesValue& other) const;

    // "" when specified, " <unspecified>" when not.
    const char* DisplayStringForSpecifiedState() const noexcept;

    // The body alone.
    virtual ByteBuffer GetValueState() const = 0;
    // Reads one body into this value, moving position and remaining past it.
    virtual void WalkBufferToSetValue(const unsigned char*& position, unsigned int& remaining) = 0;
    // Appends the body alone to out; by default the bytes of GetValueState,
    // nothing appended when it throws.
    virtual void AppendValueState(ByteBuffer& out) const;

    // The comparison frame for the classes: the type and flag checks around
    // the class's own value equality, and the type order around its value
    // order. sameTypeEqual / sameTypeLess receive the other value of this
    // class.
    template <class Derived>
    bool frameIsEqual(const AttributeBytesValue& other) const {
        return other.GetAttributeBytesValueType() == GetAttributeBytesValueType() &&
               other.IsSpecified() == IsSpecified() &&
               static_cast<const Derived&>(*this) == static_cast<const Derived&>(other);
    }
    template <class Derived>
    bool frameLessThan(const AttributeBytesValue& other) const {
        if (other.GetAttributeBytesValueType() != GetAttributeBytesValueType()) {
            return GetAttributeBytesValueType() < other.GetAttributeBytesValueType();
        }
        return static_cast<const Derived&>(*this) < static_cast<const Derived&>(other);
    }

private:
    bool m_isSpecified = true;
};
