/*
 * Turns a value type number into a new object of the matching class, which the caller owns.
 * AttributeBytesValue's reader calls it for types it does not make itself, then sets the flag and
 * lets the new object read its body. A number without a case ends in an exception, so the result
 * is never null.
 */
#include "attributes/AttributeBytesValueFactory.h"

#include "attributes/AttributeBytesBooleanValue.h"
#include "attributes/AttributeBytesDataBlobValue.h"
#include "attributes/AttributeBytesDateTimeValue.h"
#include "attributes/AttributeBytesDimensionValue.h"
#include "attributes/AttributeBytesIntegerValue.h"
#include "attributes/AttributeBytesListValue.h"
#include "attributes/AttributeBytesOptionValue.h"
#include "attributes/AttributeBytesRangeOfDimensionValue.h"
#include "attributes/AttributeBytesRangeValue.h"
#include "attributes/AttributeBytesResolutionValue.h"
#include "attributes/AttributeBytesStringValue.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

std::unique_ptr<AttributeBytesValue> AttributeBytesValueFactory::CreateAttributeBytesValue(
    AttributeBytesValueEnum type, const IAttributeBytesDebugDisplayHelper& /*display*/) const {
    // A new value type needs a case here as well as an enum entry and a name in
    // AttributeBytesValue.cpp; without the case, reading a state of that type throws.
    switch (type) {
    case ABVTE_OPTION:
        return std::make_unique<AttributeBytesOptionValue>();
    case ABVTE_INTEGER:
        return std::make_unique<AttributeBytesIntegerValue>();
    case ABVTE_STRING:
        return std::make_unique<AttributeBytesStringValue>();
    case ABVTE_BOOLEAN:
        return std::make_unique<AttributeBytesBooleanValue>();
    case ABVTE_RANGE:
        return std::make_unique<AttributeBytesRangeValue>();
    case ABVTE_RANGEOFDIMENSION:
        return std::make_unique<AttributeBytesRangeOfDimensionValue>();
    case ABVTE_DIMENSION:
        return std::make_unique<AttributeBytesDimensionValue>();
    case ABVTE_RESOLUTION:
        return std::make_unique<AttributeBytesResolutionValue>();
    case ABVTE_DATABLOB:
        return std::make_unique<AttributeBytesDataBlobValue>();
    case ABVTE_LIST:
        return std::make_unique<AttributeBytesListValue>();
    case ABVTE_DATETIME:
        return std::make_unique<AttributeBytesDateTimeValue>();
    default:
        break;
    }
    // The number is printed in decimal and in hexadecimal beside the name, which still identifies
    // a type that has none: 13 gives "UNKNOWN! (13/0xd)", while 1 gives "ABVTE_UNSPECIFIED
    // (1/0x1)".
    const auto number = static_cast<std::int32_t>(type);
    kelvoThrow<CPExceptionUnhandledSyntax>(
        KELVO_THROW_SITE("CPExceptionUnhandledSyntax",
                         "AttributeBytesValueFactory::CreateAttributeBytesValue"),
        "Unhandled AttributeBytesValue syntax, %s (%ld/0x%lx).",
        AttributeBytesValue::GetTypeDebugDisplayString(type), number, number);
}
