/*
 * Supplies the out-of-line virtual destructor for the text node interface.
 */
#include "xml/XmlDomText.h"

XmlDomText::~XmlDomText() = default;
