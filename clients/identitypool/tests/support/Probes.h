#pragma once

// The interceptor probes and log-recording telemetry every client's tests share.

#include "clients/common/testkit/Probes.h"

namespace clients::identitypool::testing {

using clients::common::testkit::HttpProbeProvider;
using clients::common::testkit::Journal;
using clients::common::testkit::LogRecordingTelemetry;
using clients::common::testkit::Probe;
using clients::common::testkit::ProbeProvider;

} // namespace clients::identitypool::testing
