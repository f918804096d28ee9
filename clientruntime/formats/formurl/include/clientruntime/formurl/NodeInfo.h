#pragma once

#include <string>
#include <string_view>

namespace clientruntime::formurl {

// The name of a form member: one piece of the dotted keys. Made from any text.
struct NodeInfo {
    std::string name;

    NodeInfo() = default;
    NodeInfo(std::string name) : name(std::move(name)) {}
    NodeInfo(std::string_view name) : name(name) {}
    NodeInfo(const char *name) : name(name) {}

    friend bool operator==(const NodeInfo &, const NodeInfo &) = default;
};

} // namespace clientruntime::formurl
