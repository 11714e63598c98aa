#include "text/format/ReadableTypeName.h"

#include "platform/kernel/TypeNameDemangler.h"

#include <string_view>

namespace InternalKelvoCP {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size())) {
        text.replace(position, from.size(), to);
    }
}

} // namespace

std::string readableTypeName(const std::type_info& type) {
    std::string name = win::demangledTypeName(type.name());
    // g++'s own additions: the inline namespace of its string ABI
    // ("std::filesystem::__cxx11::filesystem_error") and ABI tags
    // ("std::ios_base::failure[abi:cxx11]").
    replaceAll(name, "__cxx11::", "");
    for (std::size_t tag = name.find("[abi:"); tag != std::string::npos;
         tag = name.find("[abi:", tag)) {
        const std::size_t end = name.find(']', tag);
        name.erase(tag, end == std::string::npos ? std::string::npos : end - tag + 1);
    }
    // The demangler keeps closing brackets apart ("> >"); the texts do not.
    replaceAll(name, " >", ">");
    replaceAll(name, "std::basic_string<char, std::char_traits<char>, std::allocator<char>>",
               "std::string");
    return name;
}

} // namespace InternalKelvoCP
