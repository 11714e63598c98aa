#include "attributes/AttributeBytesList.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

AttributeBytesList::~AttributeBytesList() = default;

void AttributeBytesList::ImportFromOtherList(const AttributeBytesList& other) {
    if (&other == this) {
        return; // emptying first would lose the very attributes to copy
    }
    DeleteAllAttributeBytes();
    const std::unique_ptr<AttributeBytesListIterator> iterator = other.GetIterator();
    while (other.IsValid(*iterator)) {
        AddAttributeBytes(other.GetNextAttributeBytesSharedPtr(*iterator));
    }
}

AttributeBytes& AttributeBytesList::heldAttribute(const KlvSharedPtr<AttributeBytes>& attribute,
                                                  const char* listClass) {
    AttributeBytes* held = attribute.get();
    if (held == nullptr) {
        kelvoThrow<CPExceptionInvalidArgumentNullPointer>(
            KELVO_THROW_SITE("CPExceptionInvalidArgumentNullPointer",
                             "AttributeBytesList::AddAttributeBytes"),
            "%s::AddAttributeBytes() was given an empty attribute pointer!", listClass);
    }
    return *held;
}
