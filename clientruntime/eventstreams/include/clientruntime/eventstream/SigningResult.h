#pragma once

#include <string>

namespace clientruntime::eventstream {

// A signed value with the signature computed for it, which the next signing chains from.
template <typename Output> struct SigningResult {
    Output output;
    std::string signature;
};

} // namespace clientruntime::eventstream
