// The facade's requests, streams and engines need the C libraries up, as the stack above the facade has them.
#include "runtimekit/CommonRuntimeKit.h"

namespace {

const bool kCommonRuntimeUp = [] {
    runtimekit::CommonRuntimeKit::initialize();
    return true;
}();

} // namespace
