// The TOML parser beneath the configuration readers: Debian's cpptoml, a
// header-only library. Library code includes this header rather than the
// library's own, so the one place that names the third-party header is here.
#pragma once

// Optimised builds see a null dereference the header's own code guards
// against; the warning is the library's, not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <cpptoml.h>
#pragma GCC diagnostic pop
