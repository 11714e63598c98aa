// The TOML parser beneath the configuration readers: Debian's cpptoml, a
// header-only library. Library code includes this header rather than the
// library's own, so the one place that names the third-party header is here.
#pragma once

#include <cpptoml.h>
