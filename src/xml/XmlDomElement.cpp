/*
 * Defines the virtual destructor that implementations of the element interface inherit.
 */
#include "xml/XmlDomElement.h"

XmlDomElement::~XmlDomElement() = default;
