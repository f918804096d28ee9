#pragma once

#include <string>
#include <typeinfo>

namespace platform::core {

// The name of |type| as written in the code, namespaces included ("services::LanguageEntity",
// "std::vector<int, std::allocator<int> >"); the compiler's own name when it cannot be demangled.
[[nodiscard]] std::string demangledTypeName(const std::type_info &type);

// The same for a name as std::type_info::name() and std::type_index::name() give it.
[[nodiscard]] std::string demangledTypeName(const char *mangledName);

} // namespace platform::core
