#pragma once

#include <string>

namespace app {

// What the context reads of an application the agent announces on the data channel.
struct DataChannelApplication {
    std::string id;
    std::string displayName;
    // The icon as standard base64.
    std::string iconBase64;
};

} // namespace app
