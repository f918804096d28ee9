#include "app/FatalError.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace app {

void fatalError(std::string_view message) {
    std::string line = "Fatal error: " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace app
