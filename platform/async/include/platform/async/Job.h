#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform::async {

// A move-only unit of work without arguments or result (what executors run).
class Job {
public:
    Job() noexcept = default;
    template <typename F>
    requires(!std::same_as<std::decay_t<F>, Job>) &&
        std::invocable<std::decay_t<F> &> Job(F &&f) // NOLINT(google-explicit-constructor): any callable is a job
        : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

    Job(Job &&) noexcept = default;
    Job &operator=(Job &&) noexcept = default;

    void operator()() { impl_->call(); }
    explicit operator bool() const noexcept { return impl_ != nullptr; }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual void call() = 0;
    };
    template <typename F> struct Model final : Concept {
        explicit Model(F &&f) : fn(std::move(f)) {}
        explicit Model(const F &f) : fn(f) {}
        void call() override { fn(); }
        F fn;
    };
    std::unique_ptr<Concept> impl_;
};

} // namespace platform::async
