#pragma once

#include "clientruntime/eventstream/Header.h"
#include "clientruntime/eventstream/Message.h"

#include "runtimekit/EventStreamHeader.h"
#include "runtimekit/EventStreamMessage.h"

#include <vector>

namespace clientruntime::eventstream {

// The common-runtime forms, kind for kind, payloads unchanged; no check (the codec checks when it encodes).
[[nodiscard]] runtimekit::EventStreamHeader toRuntimeHeader(const Header &header);
[[nodiscard]] Header fromRuntimeHeader(const runtimekit::EventStreamHeader &header);
[[nodiscard]] std::vector<Header> fromRuntimeHeaders(const std::vector<runtimekit::EventStreamHeader> &headers);
// The same, taking the names and values over.
[[nodiscard]] std::vector<Header> fromRuntimeHeaders(std::vector<runtimekit::EventStreamHeader> &&headers);
[[nodiscard]] runtimekit::EventStreamMessage toRuntimeMessage(const Message &message);

} // namespace clientruntime::eventstream
