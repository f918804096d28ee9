#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/eventstream/Header.h"
#include "clientruntime/eventstream/MessageType.h"

#include <string>
#include <vector>

namespace clientruntime::eventstream {

// One event-stream message: its headers in order of reception or construction (names may repeat) and its payload.
struct Message {
    std::vector<Header> headers;
    Data payload;

    // The kind of message by its first ":message-type" header and that kind's companions (the first header of each
    // name counts; a value of another kind than string counts as absent). Throws EventStreamError::invalidMessage
    // for a missing or non-text ":message-type", ":event-type", ":exception-type" or ":error-code".
    [[nodiscard]] MessageType type() const;

    // "EventStream.Message(\n    headers: [\n    name: kind(payload)" a line a header, "\n    ],\n    payload: " and
    // the payload as UTF-8, or "<invalid>" when it is not.
    [[nodiscard]] std::string debugDescription() const;

    friend bool operator==(const Message &, const Message &) = default;
};

} // namespace clientruntime::eventstream
