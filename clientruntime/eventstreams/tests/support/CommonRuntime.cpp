// The event-stream codec beneath this module needs the C libraries up.
#include "runtimekit/CommonRuntimeKit.h"

namespace {

const bool kCommonRuntimeUp = [] {
    runtimekit::CommonRuntimeKit::initialize();
    return true;
}();

} // namespace
