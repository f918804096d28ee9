#pragma once

#include "platform/async/Executor.h"

namespace platform::async {

// The main thread: jobs run from the GLib default main context, in the order they were posted, when the
// process's initial thread iterates that context (the application's main loop, or runMainUntil in tests).
// A job that throws is logged at error level on the default logger; the next jobs still run.
class MainExecutor final : public Executor {
public:
    [[nodiscard]] static MainExecutor &shared();
    void post(Job job) override;

    struct State;

private:
    MainExecutor();
    State *state_;
};

} // namespace platform::async
