// The C++ runtime's demangler behind the stand-in, so that only platform code
// includes <cxxabi.h>: the readable form of a type's mangled name as the
// run-time type information gives it.
#pragma once

#include <string>

namespace win {

// The demangled name, or the mangled name as it stands when it cannot be
// demangled. Throws std::bad_alloc when memory runs out.
std::string demangledTypeName(const char* mangled);

} // namespace win
