#pragma once

#include <string>
#include <typeinfo>

namespace platform::di {

// The demangled name of |type| without its namespaces: "IFoo" for app::IFoo, "Box<app::Item>" for ns::Box<app::Item>.
[[nodiscard]] std::string unqualifiedTypeName(const std::type_info &type);

template <class T> [[nodiscard]] std::string unqualifiedTypeName() {
    return unqualifiedTypeName(typeid(T));
}

} // namespace platform::di
