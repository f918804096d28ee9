// The checksums, hashes and the signer beneath this module need the C libraries up.
#include "runtimekit/CommonRuntimeKit.h"

namespace {

const bool kCommonRuntimeUp = [] {
    runtimekit::CommonRuntimeKit::initialize();
    return true;
}();

} // namespace
