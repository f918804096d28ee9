// Every test of this executable runs with the C libraries up, as the stack above the facade does, in the clean
// environment of the stack's tests.
#include "runtimekit/CommonRuntimeKit.h"

#include "support/clean_environment.h"

namespace {

const bool kInitialized = [] {
    runtimekit::CommonRuntimeKit::initialize();
    return true;
}();

} // namespace
