/*
 * Holds the base's empty end step, for sinks that need no trailer.
 */
#include "xml/XmlOutputCallback.h"

XmlOutputCallback::~XmlOutputCallback() = default;

void XmlOutputCallback::DoProcessingAtEndOfXmlOutput() {}
