#pragma once

#include "platform/async/Executor.h"

#include <memory>
#include <string>

namespace platform::async {

// Runs its jobs one at a time, strictly in the order they were posted (across all posting threads), on the
// threads of a target executor (the shared pool unless given). While a job runs, log records name the
// thread by the queue's label. A job that throws is logged at error level; the queue goes on.
// Jobs still queued when the last owner lets go are run to the end.
class SerialQueue final : public Executor {
public:
    [[nodiscard]] static std::shared_ptr<SerialQueue> create(std::string label);
    [[nodiscard]] static std::shared_ptr<SerialQueue> create(std::string label, std::shared_ptr<Executor> target);
    ~SerialQueue() override;

    [[nodiscard]] const std::string &label() const noexcept { return label_; }
    void post(Job job) override;

    struct State;

private:
    SerialQueue(std::string label, std::shared_ptr<Executor> target);
    void drain();

    std::string label_;
    std::shared_ptr<Executor> target_;
    std::unique_ptr<State> state_;
};

} // namespace platform::async
