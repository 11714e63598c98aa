// AttributeBytesList: the abstract attribute list that the raw list (encoded
// attributes in adding order) and the indexed list (one attribute per
// identifier, ascending) implement, walked with an AttributeBytesListIterator
// that the list itself makes:
//
//   auto it = list.GetIterator();
//   while (list.IsValid(*it)) { AttributeBytes a = list.GetNextAttributeBytes(*it); ... }
//
// Every GetNext... returns the attribute at the iterator and moves it on; at
// the end they raise CPExceptionIndexOutOfBounds "Invalid iterator supplied!".
#pragma once

#include "CorvaneExport.h"
#include "attributes/AttributeBytes.h"
#include "attributes/AttributeBytesListIterator.h"
#include "attributes/IAttributeBytesDebugDisplayHelper.h"
#include "errors/DumpArgs.h"
#include "text/memory/KlvSharedPtr.h"

#include <memory>

class KELVO_API AttributeBytesList {
public:
    AttributeBytesList() = default;
    virtual ~AttributeBytesList();

    virtual bool IsEmpty() const = 0;
    virtual bool LengthIsExactlyOne() const = 0;
    // A new iterator on the first attribute, owned by the caller.
    virtual std::unique_ptr<AttributeBytesListIterator> GetIterator() const = 0;
    // True while the iterator stands on an attribute.
    virtual bool IsValid(const AttributeBytesListIterator& iterator) const = 0;
    // An independent copy of the attribute at the iterator; moves it on.
    virtual AttributeBytes GetNextAttributeBytes(AttributeBytesListIterator& iterator) const = 0;
    virtual void AddAttributeBytes(const KlvSharedPtr<AttributeBytes>& attribute) = 0;
    virtual void AddAttributeBytes(const AttributeBytes& attribute) = 0;
    virtual void DeleteAllAttributeBytes() = 0;
    // Writes nothing.
    virtual void AttributeBytesDump(DumpArgs arguments,
                                    const IAttributeBytesDebugDisplayHelper& display) const = 0;

    // Replaces this list's contents with other's, either class: into a raw
    // list every attribute is encoded; into an indexed list the attributes of
    // an indexed source are shared, and a raw source that repeats an
    // identifier raises the indexed list's duplicate error part-way.
    void ImportFromOtherList(const AttributeBytesList& other);

protected:
    AttributeBytesList(const AttributeBytesList&) = default;
    AttributeBytesList& operator=(const AttributeBytesList&) = default;

    // The attribute at the iterator as a shared pointer; moves it on.
    virtual KlvSharedPtr<AttributeBytes>
    GetNextAttributeBytesSharedPtr(AttributeBytesListIterator& iterator) const = 0;
};
