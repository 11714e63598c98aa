/*
 * Turns a type number into a new identifier of the matching class, with its fields at their
 * defaults. When a stored state is read, the caller then fills the object through
 * WalkBufferToSetIdentifier, so the class chosen here decides how many bytes are consumed. A new
 * identifier type needs its own case, or reading it throws.
 */
#include "attributes/AttributeBytesIdFactory.h"

#include "attributes/AttributeBytesCapabilityId.h"
#include "attributes/AttributeBytesFeatureId.h"
#include "attributes/AttributeBytesListOfValuesItemId.h"
#include "attributes/AttributeBytesNameSpacesId.h"
#include "attributes/AttributeBytesNewCapabilityId.h"
#include "attributes/AttributeBytesNewFeatureId.h"
#include "attributes/AttributeBytesNewValueId.h"
#include "attributes/AttributeBytesValueId.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

std::unique_ptr<AttributeBytesId>
AttributeBytesIdFactory::CreateAttributeBytesId(AttributeBytesIdEnum type) const {
    switch (type) {
    case ABIDE_FEATURE:
        return std::make_unique<AttributeBytesFeatureId>();
    case ABIDE_NEWFEATURE:
        return std::make_unique<AttributeBytesNewFeatureId>();
    case ABIDE_VALUE:
        return std::make_unique<AttributeBytesValueId>();
    case ABIDE_NEWVALUE:
        return std::make_unique<AttributeBytesNewValueId>();
    case ABIDE_LISTOFVALUESITEM:
        return std::make_unique<AttributeBytesListOfValuesItemId>();
    case ABIDE_CAPABILITY:
        return std::make_unique<AttributeBytesCapabilityId>();
    case ABIDE_NEWCAPABILITY:
        return std::make_unique<AttributeBytesNewCapabilityId>();
    case ABIDE_NAMESPACE:
        return std::make_unique<AttributeBytesNameSpacesId>();
    // ABIDE_UNSPECIFIED lands here too: it has a name but no class.
    default:
        break;
    }
    // Passed twice below, once for the decimal and once for the hexadecimal form; type 10 reads
    // "UNKNOWN! (10/0xa)".
    const auto number = static_cast<std::int32_t>(type);
    kelvoThrow<CPExceptionUnhandledSyntax>(
        KELVO_THROW_SITE("CPExceptionUnhandledSyntax",
                         "AttributeBytesIdFactory::CreateAttributeBytesId"),
        "Unhandled AttributeBytesId type, %s (%ld/0x%lx).",
        AttributeBytesId::GetTypeDebugDisplayString(type), number, number);
}
