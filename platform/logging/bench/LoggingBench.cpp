#include "platform/logging/Logger.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace platform::logging;

// Counts what reaches it; nothing is written.
class CountingHandler final : public LogHandler {
public:
    explicit CountingHandler(Level level) : level_(level) {}
    Level logLevel() const override { return level_; }
    void setLogLevel(Level level) override { level_ = level; }
    Metadata metadata() const override { return {}; }
    void setMetadata(Metadata) override {}
    std::optional<MetadataValue> metadataValue(const std::string &) const override { return std::nullopt; }
    void setMetadataValue(const std::string &, std::optional<MetadataValue>) override {}
    void log(const LogRecord &record) override { count += record.message.size(); }
    std::size_t count = 0;

private:
    Level level_;
};

std::string makeMessage(int i) {
    return "session " + std::to_string(i) + " moved to state " + std::to_string(i * 7) + " after " +
           std::to_string(i * 0.25) + " s";
}

// What formatting the message alone costs.
void BM_FormatMessage(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(makeMessage(++i));
    }
}
BENCHMARK(BM_FormatMessage);

// A debug call on a logger at error, through the macro: the message expression is never evaluated.
void BM_DisabledLevelMacro(benchmark::State &state) {
    Logger logger("bench", std::make_shared<CountingHandler>(Level::error));
    int i = 0;
    for (auto _ : state) {
        QLOG_DEBUG(logger, makeMessage(++i));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisabledLevelMacro);

// The same through a lambda handed to the level method.
void BM_DisabledLevelLambda(benchmark::State &state) {
    Logger logger("bench", std::make_shared<CountingHandler>(Level::error));
    int i = 0;
    for (auto _ : state) {
        logger.debug([&] { return makeMessage(++i); });
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisabledLevelLambda);

// An admitted call, for scale: formatting plus handing the record over.
void BM_EnabledLevelMacro(benchmark::State &state) {
    auto handler = std::make_shared<CountingHandler>(Level::trace);
    Logger logger("bench", handler);
    int i = 0;
    for (auto _ : state) {
        QLOG_DEBUG(logger, makeMessage(++i));
    }
    benchmark::DoNotOptimize(handler->count);
}
BENCHMARK(BM_EnabledLevelMacro);

} // namespace
