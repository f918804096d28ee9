#pragma once

#include "platform/foundation/Coding.h"

#include <string>
#include <utility>

namespace viewer {

// A named message pipe of the remote-display connection as the viewer offers it to the data channel; the key
// "namespace" is held in namespace_.
class ViewerCustomChannel {
public:
    ViewerCustomChannel() = default;
    ViewerCustomChannel(std::string channelNamespace, std::string name)
        : namespace_(std::move(channelNamespace)), name(std::move(name)) {}

    std::string namespace_;
    std::string name;

    // The namespace, "." and the name.
    [[nodiscard]] std::string description() const { return namespace_ + "." + name; }

    friend bool operator==(const ViewerCustomChannel &, const ViewerCustomChannel &) = default;
};

} // namespace viewer

// An object with exactly "namespace" then "name", both required texts; other keys are ignored when reading.
template <> struct platform::foundation::CodingTraits<viewer::ViewerCustomChannel> {
    static Value encode(const viewer::ViewerCustomChannel &v);
    static viewer::ViewerCustomChannel decode(const Value &v, const DecodingContext &c);
};
