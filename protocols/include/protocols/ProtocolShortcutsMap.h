#pragma once

#include "protocols/ProtocolShortcutType.h"

#include <map>
#include <string>
#include <vector>

namespace protocols {

// Per modifier combination, the key names ("Enter", "F12", ...) an adapter registers with it, in order. Walking
// the map visits the types in their declaration order, the order in which adapters register them.
using ProtocolShortcutsMap = std::map<ProtocolShortcutType, std::vector<std::string>>;

} // namespace protocols
