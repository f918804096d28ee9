#pragma once

namespace runtimekit {

// Start-up and shutdown of the C libraries beneath the facade. A second initialize() does nothing, also from several
// threads at once (a cheap check once the libraries are up, so entry points such as the signer call it every time);
// nothing in the program calls cleanUp(), so they stay up until the process ends.
namespace CommonRuntimeKit {

// The auth library (and through it the SDK utilities, cryptography, HTTP, I/O and common libraries), then the
// event-stream library.
void initialize();

// Takes them down again in the same order; objects still holding C objects then are the caller's concern.
void cleanUp();

} // namespace CommonRuntimeKit

} // namespace runtimekit
