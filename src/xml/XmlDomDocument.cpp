/*
 * Gives the abstract document's virtual destructor its single out-of-line definition.
 */
#include "xml/XmlDomDocument.h"

XmlDomDocument::~XmlDomDocument() = default;
