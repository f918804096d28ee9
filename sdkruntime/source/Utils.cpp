#include "sdkruntime/Utils.h"

#include "runtimekit/CommonRuntimeKit.h"

namespace sdkruntime {

void Utils::setupCRT() {
    runtimekit::CommonRuntimeKit::initialize();
}

} // namespace sdkruntime
