#pragma once

#include "platform/remoting/MessageType.h"

#include <string_view>

namespace platform::remoting {

// A new extension data: from the client, a renewed gateway token (a secret); from the server, its own.
struct ExtensionData {
    static constexpr MessageType kType = MessageType::extensionData;

    std::string_view data;

    template <typename M, typename V> static void fields(M &m, V &v) { v.text32("data", m.data, 65536); }
};

} // namespace platform::remoting
