#pragma once

#include "platform/mivo/MivoError.h"
#include "platform/remoting/messages/Devices.h"

#include <string>
#include <string_view>

namespace platform::mivo::devices {

[[nodiscard]] inline MivoError notSent(std::string_view device) {
    return MivoError(
        MivoError::unavailable, std::string("the ") + std::string(device) + " is not offered in this session");
}

// The error of a server's result other than done.
[[nodiscard]] inline MivoError resultError(platform::remoting::DeviceResult result, std::string_view message) {
    using R = platform::remoting::DeviceResult;
    const auto with = [&](const char *text) {
        return message.empty() ? std::string(text) : std::string(text) + ": " + std::string(message);
    };
    switch (result) {
        case R::done:
            break;
        case R::notFound:
            return MivoError(MivoError::notFound, with("not found"));
        case R::exists:
            return MivoError(MivoError::alreadyExists, with("exists already"));
        case R::refused:
            return MivoError(MivoError::serverRefused, with("refused by the server"));
        case R::stopped:
            return MivoError(MivoError::stopped, with("stopped"));
        case R::failed:
            break;
    }
    return MivoError(MivoError::failed, with("failed"));
}

} // namespace platform::mivo::devices
