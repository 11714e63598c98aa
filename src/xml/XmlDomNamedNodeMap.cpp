/*
 * Holds the out-of-line virtual destructor of the abstract attribute map.
 */
#include "xml/XmlDomNamedNodeMap.h"

XmlDomNamedNodeMap::~XmlDomNamedNodeMap() = default;
