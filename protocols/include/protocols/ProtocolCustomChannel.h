#pragma once

#include "platform/foundation/Coding.h"

#include <string>
#include <utility>

namespace protocols {

// A named message pipe inside a remote-display connection ("kalvor" / "KalvorMessageChannel" carries the data
// channel). Coded as a record with the required string keys "namespace" and "name", in that order; the key
// "namespace" is held in namespace_.
class ProtocolCustomChannel {
public:
    ProtocolCustomChannel() = default;
    ProtocolCustomChannel(std::string channelNamespace, std::string name)
        : namespace_(std::move(channelNamespace)), name(std::move(name)) {}

    std::string namespace_;
    std::string name;

    // The namespace, "." and the name.
    [[nodiscard]] std::string description() const { return namespace_ + "." + name; }

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("namespace", namespace_);
        out.encode("name", name);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("namespace", namespace_);
        in.decode("name", name);
    }

    friend bool operator==(const ProtocolCustomChannel &, const ProtocolCustomChannel &) = default;
};

} // namespace protocols
