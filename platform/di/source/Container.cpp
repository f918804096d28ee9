/*
 * Holds the registration and resolution logic of the container, the assembler that fills it, and
 * the shortening of type names for messages. A resolution looks up its entry, returns a kept
 * instance if the scope has one, and otherwise runs the factory, which may resolve further
 * services through the same container. The depth count, the graph and the set of keys under
 * construction are shared by these nested calls and guarded by one recursive mutex.
 */
#include "platform/di/Container.h"

#include "platform/di/Assembler.h"
#include "platform/di/CircularDependencyError.h"
#include "platform/di/TypeName.h"

#include "platform/core/TypeName.h"

namespace platform::di {

namespace {

// For "ns::Box<app::Item>" the first "::" moves start to 4, and the one inside the brackets is
// skipped because depth is 1, which leaves "Box<app::Item>".
std::string unqualifiedName(const char *mangled) {
    std::string name = platform::core::demangledTypeName(mangled);
    // Drop the qualifiers at template depth 0: everything up to the last "::" outside brackets.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<' || name[i] == '(') {
            ++depth;
        } else if (name[i] == '>' || name[i] == ')') {
            --depth;
        } else if (depth == 0 && name[i] == ':' && name[i + 1] == ':') {
            start = i + 2;
        }
    }
    return name.substr(start);
}

} // namespace

// The entry lives on the heap, so the returned reference stays valid while other keys are added.
// Registering the same key again destroys the old entry, along with its cached instance and its
// Registration.
Registration &Container::add(std::type_index service, std::string name, ErasedFactory factory) {
    std::lock_guard lock(mutex_);
    auto entry = std::make_unique<Entry>(std::move(factory), defaultScope_);
    Registration &registration = entry->registration;
    entries_[Key{service, std::move(name)}] = std::move(entry);
    return registration;
}

std::shared_ptr<void> Container::resolveErased(std::type_index service, std::string_view name) {
    // The mutex is recursive because a factory resolves its own dependencies on this same thread
    // while the lock is held.
    std::lock_guard lock(mutex_);
    Key key{service, std::string(name)};
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return nullptr;
    }
    Entry &entry = *found->second;
    ObjectScope scope = entry.registration.scope();
    // A factory that returned null leaves nothing kept here, so it runs again on the next request.
    if (scope == ObjectScope::container && entry.instance) {
        return entry.instance;
    }
    if (scope == ObjectScope::graph) {
        auto shared = graph_.find(key);
        if (shared != graph_.end()) {
            return shared->second;
        }
    }
    // Checked after the kept instances: a finished service may be asked for again within a graph,
    // and only one still being built is a cycle.
    if (underConstruction_.count(key) != 0) {
        throw CircularDependencyError(unqualifiedName(service.name()));
    }

    // The graph of a top-level resolution lives until that resolution returns or throws.
    struct Depth {
        Container &c;
        const Key &key;
        explicit Depth(Container &container, const Key &k) : c(container), key(k) {
            ++c.depth_;
            c.underConstruction_.insert(key);
        }
        ~Depth() {
            c.underConstruction_.erase(key);
            // With Root needing Left and Left needing a leaf, depth_ reaches 3, and the graph is
            // cleared only when Root's own call brings it back to 0.
            if (--c.depth_ == 0) {
                c.graph_.clear();
            }
        }
    } depth(*this, key);

    ErasedFactory factory = entry.factory; // the entry may be replaced by a factory that registers
    std::shared_ptr<void> instance = factory(*this);
    if (scope == ObjectScope::container) {
        // Looked up again because the factory may have replaced the entry, which would leave the
        // earlier reference dangling.
        auto again = entries_.find(key);
        if (again != entries_.end()) {
            again->second->instance = instance;
        }
    } else {
        graph_[key] = instance;
    }
    return instance;
}

Assembler::Assembler(std::shared_ptr<Container> container, std::vector<std::shared_ptr<Assembly>> assemblies)
    : container_(std::move(container)), assemblies_(std::move(assemblies)) {
    // Two passes, so that loaded() of the first assembly can already resolve what the last one
    // registered.
    for (const auto &assembly : assemblies_) {
        assembly->assemble(*container_);
    }
    for (const auto &assembly : assemblies_) {
        assembly->loaded(*container_);
    }
}

std::string unqualifiedTypeName(const std::type_info &type) {
    return unqualifiedName(type.name());
}

} // namespace platform::di
