#pragma once

#include <memory>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace platform::di {

// What factories and callers resolve services through.
class Resolver {
public:
    virtual ~Resolver() = default;

    // The service registered under |Service| (and |name|), or nullptr when none is registered.
    template <class Service> [[nodiscard]] std::shared_ptr<Service> resolve(std::string_view name = {}) {
        return std::static_pointer_cast<Service>(resolveErased(std::type_index(typeid(Service)), name));
    }

    // The same by a type known only at run time; the pointer was made from a std::shared_ptr of that type.
    [[nodiscard]] std::shared_ptr<void> resolveType(std::type_index service, std::string_view name = {}) {
        return resolveErased(service, name);
    }

protected:
    // Returns a pointer made from a std::shared_ptr<Service> of the requested type, or nullptr.
    virtual std::shared_ptr<void> resolveErased(std::type_index service, std::string_view name) = 0;
};

} // namespace platform::di
