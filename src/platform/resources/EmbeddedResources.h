// The resources of this library itself (its dialog templates, strings,
// version record and manifest), compiled from the library's resource script at
// build time into the .res format and embedded in the image.
#pragma once

#include "platform/resources/ResourceCatalogue.h"

#include <memory>

namespace win {

// The catalogue of the embedded resources, read on first use; it lives as long
// as the process.
std::shared_ptr<const ResourceCatalogue> embeddedResources();

} // namespace win
