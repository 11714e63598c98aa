/*
 * Replaces a list's contents through the abstract interface: it empties the list, then walks the
 * source with the source's own iterator, adding each attribute in turn.
 */
#include "attributes/AttributeBytesList.h"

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
