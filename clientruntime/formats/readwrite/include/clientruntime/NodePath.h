#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace clientruntime::detail {

// The node infos of a reader's or writer's ancestors and its own, root first: as far as parents still live.
template <typename Node> std::vector<typename Node::NodeInfo> nodeInfoPath(const Node &node) {
    std::vector<typename Node::NodeInfo> path{node.nodeInfo()};
    for (auto ancestor = node.parent(); ancestor; ancestor = ancestor->parent()) {
        path.push_back(ancestor->nodeInfo());
    }
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace clientruntime::detail
