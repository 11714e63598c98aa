/*
 * Keeps the constructor arguments for derived parsers, which do the parsing.
 */
#include "xml/KelvoXmlParser.h"

KelvoXmlParser::KelvoXmlParser(const CXString& systemId, bool validateOnParse)
    : systemId_(systemId), validateOnParse_(validateOnParse) {}

KelvoXmlParser::~KelvoXmlParser() = default;
