// The readable name of a type for messages: the demangled name as the
// run-time type information gives it, without the compiler's inline
// namespaces ("std::string", not "std::__cxx11::basic_string<char, ...>").
#pragma once

#include "CorvaneExport.h"

#include <string>
#include <typeinfo>

namespace InternalKelvoCP {

KELVO_API std::string readableTypeName(const std::type_info& type);

} // namespace InternalKelvoCP
