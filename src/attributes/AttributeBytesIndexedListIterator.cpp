/*
 * Defines the iterator's destructor out of line, so including files need not generate it.
 */
#include "attributes/AttributeBytesIndexedListIterator.h"

AttributeBytesIndexedListIterator::~AttributeBytesIndexedListIterator() = default;
