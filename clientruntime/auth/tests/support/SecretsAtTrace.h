#pragma once

// Every test executable run here logs at trace, the C runtime's logger into a file and the C++ side's into one
// recording handler, and when its tests are done finds in neither any of the secrets the tests hand to resolvers
// and signers (secret keys, session tokens, bearer and container tokens).

#include "platform/testing/RecordingHandler.h"

#include <memory>
#include <string>
#include <vector>

namespace clientruntime::authtestsupport {

// The handler every C++ logger writes into.
[[nodiscard]] std::shared_ptr<testsupport::RecordingHandler> traceRecorder();

// The secrets the tests use, each distinctive enough that finding it in a log means it was logged.
[[nodiscard]] const std::vector<std::string> &secretsUsedByTheTests();

} // namespace clientruntime::authtestsupport
