#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace clientruntime::xml {

// The name of an XML node: a local name with the prefix it was written with, whether the node is an element or an
// attribute, a namespace it declares and (set by the reader) the namespace it belongs to. Equal when all five are.
class NodeInfo {
public:
    enum class Location { element, attribute };

    struct Namespace {
        std::string prefix; // empty for a default namespace
        std::string uri;

        friend bool operator==(const Namespace &, const Namespace &) = default;
    };

    // |name| is split at its one inner ":" into prefix and local name ("ns1:Foo"); a name with no colon, with
    // two ("a:b:c"), or with one only at an end (":Foo", "Foo:") stays whole. Empty pieces do not count ("a::b"
    // is prefix a and name b).
    NodeInfo(
        std::string_view name,
        Location location = Location::element,
        std::optional<Namespace> namespaceDef = std::nullopt,
        std::optional<Namespace> namespace_ = std::nullopt);
    NodeInfo(const char *name) : NodeInfo(std::string_view(name)) {}
    NodeInfo(const std::string &name) : NodeInfo(std::string_view(name)) {}
    NodeInfo() : NodeInfo(std::string_view()) {}

    // The prefix of the node's namespace when it has one, else the one its name was written with.
    [[nodiscard]] const std::string &prefix() const { return namespaceOfNode_ ? namespaceOfNode_->prefix : prefix_; }
    [[nodiscard]] const std::string &name() const { return name_; }
    [[nodiscard]] Location location() const { return location_; }
    [[nodiscard]] const std::optional<Namespace> &namespaceDef() const { return namespaceDef_; }
    [[nodiscard]] const std::optional<Namespace> &namespace_() const { return namespaceOfNode_; }

    friend bool operator==(const NodeInfo &, const NodeInfo &) = default;

private:
    std::string prefix_;
    std::string name_;
    Location location_;
    std::optional<Namespace> namespaceDef_;
    std::optional<Namespace> namespaceOfNode_;
};

} // namespace clientruntime::xml
