// The XML engine beneath the stand-in's XmlLite reader: Debian's libxml2.
// Platform code includes this header rather than the library's own, so the
// one place that names the third-party headers is here.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
