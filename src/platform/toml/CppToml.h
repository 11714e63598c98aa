// The TOML parser beneath the configuration readers: Debian's cpptoml, a
// header-only library. Library code includes this header rather than the
// library's own, so the one place that names the third-party header is here.
//
// GCC's optimiser, inlining the parser's table code, reports a null
// dereference inside cpptoml that its own checks rule out; the warning is
// silenced for the parser's code alone.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <cpptoml.h>
#pragma GCC diagnostic pop
