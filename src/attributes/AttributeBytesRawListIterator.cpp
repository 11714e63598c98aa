/*
 * Defines the raw-list position's destructor out of line, with default behaviour.
 */
#include "attributes/AttributeBytesRawListIterator.h"

AttributeBytesRawListIterator::~AttributeBytesRawListIterator() = default;
