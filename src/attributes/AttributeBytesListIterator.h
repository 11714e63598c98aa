// AttributeBytesListIterator: the abstract position in an attribute list.
// Each list class makes and accepts only its own iterator class; handing one
// list another's iterator raises CPExceptionAttributeValueTypeMismatch.
#pragma once

#include "CorvaneExport.h"

class KELVO_API AttributeBytesListIterator {
public:
    AttributeBytesListIterator() = default;
    virtual ~AttributeBytesListIterator();

protected:
    AttributeBytesListIterator(const AttributeBytesListIterator&) = default;
    AttributeBytesListIterator& operator=(const AttributeBytesListIterator&) = default;
};
