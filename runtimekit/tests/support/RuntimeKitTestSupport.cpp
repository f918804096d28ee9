// Every test of this executable runs with the C libraries up, as the stack above the facade does.
#include "runtimekit/CommonRuntimeKit.h"

namespace {

const bool kInitialized = [] {
    runtimekit::CommonRuntimeKit::initialize();
    return true;
}();

} // namespace
