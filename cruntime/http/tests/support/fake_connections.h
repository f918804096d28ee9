#pragma once

#include "private/connection_impl.h"

#include <atomic>
#include <vector>

namespace httptest {

// What the stand-in HTTP/2 constructors were asked for, and how they behave. Touched from loop threads: read it
// after the callbacks the test waits for.
struct FakeConnections {
    struct Made {
        tazu_http_version version;
        bool server;
        bool manualWindow;
        size_t initialWindow;
        std::vector<tazu_http2_setting> settings;
    };
    std::vector<Made> created;
    std::atomic<int> destroyed{0};
    bool failCreation = false; // the constructors fail with TAZU_ERROR_HTTP_PROTOCOL_SWITCH_FAILURE

    static FakeConnections &get();
    void reset() {
        created.clear();
        destroyed = 0;
        failCreation = false;
    }
};

} // namespace httptest
