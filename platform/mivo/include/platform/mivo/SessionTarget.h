#pragma once

#include <string>

namespace platform::mivo {

// The session a client connects to. The auth token is a secret: the library writes it nowhere but into its hello.
struct SessionTarget {
    std::string sessionId;
    std::string authToken;
};

} // namespace platform::mivo
