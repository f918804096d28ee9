#pragma once

namespace runtimekit {

// Start-up and shutdown of the C libraries beneath the facade. The C libraries' own once-flags make a second
// initialize() do nothing; nothing in the program calls cleanUp(), so they stay up until the process ends.
namespace CommonRuntimeKit {

// The auth library (and through it the SDK utilities, cryptography, HTTP, I/O and common libraries), then the
// event-stream library.
void initialize();

// Takes them down again in the same order; objects still holding C objects then are the caller's concern.
void cleanUp();

} // namespace CommonRuntimeKit

} // namespace runtimekit
