#pragma once

#include "platform/di/ObjectScope.h"
#include "platform/di/Registration.h"
#include "platform/di/Resolver.h"

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace platform::di {

// Factories registered by service type and optional name. Registering builds nothing: a factory
// runs when its service is first resolved, in the scope of its registration. Resolutions are
// serialised by one lock, so a factory must not wait for another thread that resolves.
class Container : public Resolver {
public:
    explicit Container(ObjectScope defaultScope = ObjectScope::graph) : defaultScope_(defaultScope) {}
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;

    // Registers |factory| (Resolver& -> std::shared_ptr of Service or of a type derived from it)
    // under |Service| and |name|, replacing an earlier registration of the same pair.
    template <class Service, class Factory>
    requires std::invocable<Factory &, Resolver &> &&
        std::convertible_to<std::invoke_result_t<Factory &, Resolver &>, std::shared_ptr<Service>>
            Registration &registerService(Factory factory, std::string name = {}) {
        return add(
            std::type_index(typeid(Service)),
            std::move(name),
            [f = std::move(factory)](Resolver &resolver) mutable -> std::shared_ptr<void> {
                std::shared_ptr<Service> service = f(resolver);
                return service;
            });
    }

    template <class Service> [[nodiscard]] bool isRegistered(std::string_view name = {}) const {
        std::lock_guard lock(mutex_);
        return entries_.find(Key{std::type_index(typeid(Service)), std::string(name)}) != entries_.end();
    }

    [[nodiscard]] ObjectScope defaultScope() const { return defaultScope_; }

protected:
    std::shared_ptr<void> resolveErased(std::type_index service, std::string_view name) override;

private:
    using Key = std::pair<std::type_index, std::string>;
    using ErasedFactory = std::function<std::shared_ptr<void>(Resolver &)>;
    struct Entry {
        Entry(ErasedFactory f, ObjectScope scope) : factory(std::move(f)), registration(scope) {}
        ErasedFactory factory;
        Registration registration;
        std::shared_ptr<void> instance; // container scope
    };

    Registration &add(std::type_index service, std::string name, ErasedFactory factory);

    ObjectScope defaultScope_;
    mutable std::recursive_mutex mutex_;
    std::map<Key, std::unique_ptr<Entry>> entries_;
    int depth_ = 0;
    std::map<Key, std::shared_ptr<void>> graph_; // instances of the resolution under way
    std::set<Key> underConstruction_;
};

} // namespace platform::di
