// Every test here runs in the stack's clean environment (a temporary home, the TAZU_* variables cleared, metadata
// look-ups disabled, the credentials providers' connections sent to the loopback credentials service) over the C
// libraries.
#include "runtimekit/CommonRuntimeKit.h"

#include "support/clean_environment.h"

namespace {

const bool kCommonRuntimeUp = [] {
    runtimekit::CommonRuntimeKit::initialize();
    return true;
}();

} // namespace
