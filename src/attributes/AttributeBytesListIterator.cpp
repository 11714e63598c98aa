/*
 * Defines the abstract iterator's virtual destructor out of line, for derived iterators to build
 * on.
 */
#include "attributes/AttributeBytesListIterator.h"

AttributeBytesListIterator::~AttributeBytesListIterator() = default;
