/*
 * Destroying the wrapper releases its reference to the text node.
 */
#include "xml/MicrosoftDomText.h"

MicrosoftDomText::~MicrosoftDomText() = default;
