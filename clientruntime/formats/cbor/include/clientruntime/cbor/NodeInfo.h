#pragma once

#include <string>

namespace clientruntime::cbor {

// The name of a CBOR node: a map key, an array index in decimal, or "" at the root.
using NodeInfo = std::string;

} // namespace clientruntime::cbor
