#include "runtimekit/CommonRuntimeKit.h"

#include "runtimekit/Allocator.h"

#include <tazu/auth/auth.h>
#include <tazu/event-stream/event_stream.h>

namespace runtimekit::CommonRuntimeKit {

void initialize() {
    tazu_allocator *allocator = processAllocator();
    tazu_auth_library_init(allocator);
    tazu_event_stream_library_init(allocator);
}

void cleanUp() {
    tazu_auth_library_clean_up();
    tazu_event_stream_library_clean_up();
}

} // namespace runtimekit::CommonRuntimeKit
